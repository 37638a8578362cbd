// The caller's user file in both forms, as the host left it or damaged, and
// the door's write-back of each: the input is written to a file in a
// temporary directory, read, changed and saved, and the saved file is read
// again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "hostdata/dos_files.h"
#include "hostdata/environment.h"
#include "hostdata/user_record.h"

namespace {

struct Workspace {
  Workspace() {
    // Memory-backed when the machine has it: every save flushes to disk.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = base / "user-record-fuzz.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    directory = pattern;
  }
  ~Workspace() { std::filesystem::remove_all(directory); }
  std::string directory;
  meridane::MapEnvironment environment;
};

Workspace& Space() {
  static Workspace space;
  return space;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void TextForm(const meridane::DosFiles& files, const std::string& path, std::string_view bytes) {
  const meridane::UserRecord record = meridane::ParseUserRecord(bytes, 3);
  if (record.linesHeld() > meridane::kMaxUserLines) std::abort();
  WriteBytes(path, bytes);
  if (meridane::SaveTextLines(record, files, path) != 0) std::abort();
  // Saved and read again: the same lines and the same bytes after them.
  const std::string saved = ReadBytes(path);
  const meridane::UserRecord again = meridane::ParseUserRecord(saved, 3);
  if (again.lines != record.lines || again.textTail != record.textTail) std::abort();
}

void BinaryForm(const meridane::DosFiles& files, const std::string& path, std::string_view bytes) {
  meridane::UserRecord record = meridane::ParseUserRecord(bytes, 4);
  if (record.raw.size() != meridane::kUserRecordSize) std::abort();
  if (record.Line(meridane::kNameEntry).size() > meridane::kNameField) std::abort();
  if (record.Line(meridane::kProfileEntry).size() > meridane::kProfileField) std::abort();
  if (record.expiryDay > meridane::kLastExpiryWord) std::abort();
  if (record.newSubValue < 0 || record.newSubValue > 32767) std::abort();

  WriteBytes(path, bytes);
  const std::int32_t credit = static_cast<std::int32_t>(bytes.size() * 2654435761U);
  if (meridane::SaveUpgradeChange(record, files, path, "GOLD PLUS EXTRA", 60) != 0) std::abort();
  if (meridane::SaveBalanceChange(record, files, path, credit, -credit) != 0) std::abort();
  // Only the first 670 bytes are written; whatever the host keeps after them
  // stays as it was.
  const std::string saved = ReadBytes(path);
  const std::size_t written = meridane::kUserRecordWriteSize;
  if (saved.size() != std::max(bytes.size(), written)) std::abort();
  if (saved.compare(0, written, record.raw, 0, written) != 0) std::abort();
  if (bytes.size() > written &&
      saved.compare(written, std::string::npos, bytes.substr(written)) != 0) {
    std::abort();
  }
  const meridane::UserRecord again = meridane::ParseUserRecord(saved, 4);
  if (!record.lines.empty() && again.Line(meridane::kProfileEntry) != "GOLD PLUS ") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Workspace& space = Space();
  const meridane::DosFiles files(space.directory, space.environment);
  const std::string path = space.directory + "/USERREC.BIN";
  TextForm(files, path, bytes);
  BinaryForm(files, path, bytes);
  return 0;
}
