#include "hostdata/name_summary_file.h"

#include "hostdata/little_endian.h"

namespace meridane {
namespace {

// The bits are the bulk of the file and are read at every start: words are
// put together here rather than a byte at a time through ByteAt.
std::uint64_t WordAt(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

void PutWord(char* bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// Catches a file cut short or half rewritten (a power loss, a torn copy);
// the trust rule, not this sum, keeps out a file made to deceive.
// Four lanes over the words in turn, so that the multiplications of one
// word need not wait for the last's.
std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t lanes[4] = {0x6d65726964616e65ull, 0x2e4944582e494458ull, 0x9e3779b97f4a7c15ull,
                            0xc2b2ae3d27d4eb4full};
  const auto mix = [](std::uint64_t& sum, std::uint64_t word) {
    sum = (sum ^ word) * 0x9e3779b97f4a7c15ull;
    sum ^= sum >> 29;
  };
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t lane = 0;
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8, lane = (lane + 1) % 4) {
    mix(lanes[lane], at == kNameSummaryChecksumOffset ? 0 : WordAt(data + at));
  }
  std::uint64_t sum = bytes.size();
  for (const std::uint64_t value : lanes) mix(sum, value);
  return sum;
}

void PutTime(std::string& bytes, std::size_t offset, const struct timespec& time) {
  WriteU64(bytes, offset, static_cast<std::uint64_t>(time.tv_sec));
  WriteU64(bytes, offset + 8, static_cast<std::uint64_t>(time.tv_nsec));
}

struct timespec TimeAt(std::string_view bytes, std::size_t offset) {
  struct timespec time {};
  time.tv_sec = static_cast<time_t>(ReadU64(bytes, offset));
  time.tv_nsec = static_cast<long>(ReadU64(bytes, offset + 8));
  return time;
}

// The bytes the layout leaves unused are zero in every file of this version.
bool UnusedAreZero(std::string_view bytes) {
  const std::string_view afterFormat =
      bytes.substr(kNameSummaryFormat.size(), kNameSummaryDeviceOffset - kNameSummaryFormat.size());
  const std::string_view reserved = bytes.substr(kNameSummaryChecksumOffset + 8, 8);
  return afterFormat.find_first_not_of('\0') == std::string_view::npos &&
         reserved.find_first_not_of('\0') == std::string_view::npos;
}

}  // namespace

std::string EncodeNameSummary(const StoredNameSummary& summary) {
  std::string bytes(NameSummaryFileSize(summary.bits.size()), '\0');
  bytes.replace(0, kNameSummaryFormat.size(), kNameSummaryFormat);
  WriteU64(bytes, kNameSummaryDeviceOffset, summary.listed.st_dev);
  WriteU64(bytes, kNameSummaryInodeOffset, summary.listed.st_ino);
  PutTime(bytes, kNameSummaryModifiedOffset, summary.listed.st_mtim);
  PutTime(bytes, kNameSummaryChangedOffset, summary.listed.st_ctim);
  WriteU64(bytes, kNameSummarySizeOffset, static_cast<std::uint64_t>(summary.listed.st_size));
  WriteU64(bytes, kNameSummaryLinksOffset, summary.listed.st_nlink);
  PutTime(bytes, kNameSummaryStartedOffset, summary.started);
  WriteU64(bytes, kNameSummaryWordsOffset, summary.bits.size());
  for (std::size_t i = 0; i < summary.bits.size(); ++i) {
    PutWord(bytes.data() + kNameSummaryHeaderSize + i * 8, summary.bits[i]);
  }
  WriteU64(bytes, kNameSummaryChecksumOffset, Checksum(bytes));
  return bytes;
}

std::optional<StoredNameSummary> DecodeNameSummaryHeader(std::string_view bytes,
                                                         std::size_t words) {
  if (bytes.size() < kNameSummaryHeaderSize || !bytes.starts_with(kNameSummaryFormat) ||
      !UnusedAreZero(bytes) || ReadU64(bytes, kNameSummaryWordsOffset) != words) {
    return std::nullopt;
  }
  StoredNameSummary summary;
  summary.listed.st_dev = static_cast<dev_t>(ReadU64(bytes, kNameSummaryDeviceOffset));
  summary.listed.st_ino = static_cast<ino_t>(ReadU64(bytes, kNameSummaryInodeOffset));
  summary.listed.st_mtim = TimeAt(bytes, kNameSummaryModifiedOffset);
  summary.listed.st_ctim = TimeAt(bytes, kNameSummaryChangedOffset);
  summary.listed.st_size = static_cast<off_t>(ReadU64(bytes, kNameSummarySizeOffset));
  summary.listed.st_nlink = static_cast<nlink_t>(ReadU64(bytes, kNameSummaryLinksOffset));
  summary.started = TimeAt(bytes, kNameSummaryStartedOffset);
  return summary;
}

std::optional<StoredNameSummary> DecodeNameSummary(std::string_view bytes, std::size_t words) {
  std::optional<StoredNameSummary> summary = DecodeNameSummaryHeader(bytes, words);
  if (!summary || bytes.size() != NameSummaryFileSize(words) ||
      ReadU64(bytes, kNameSummaryChecksumOffset) != Checksum(bytes)) {
    return std::nullopt;
  }
  summary->bits.resize(words);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + kNameSummaryHeaderSize;
  for (std::size_t i = 0; i < words; ++i) summary->bits[i] = WordAt(data + i * 8);
  return summary;
}

}  // namespace meridane
