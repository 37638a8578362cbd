// MERIDANE.IDX: the summary of a large node directory's names kept on disk
// beside the node, so that a start in a directory unchanged since it was
// last listed lists nothing (hostdata/directory_summary.h holds the summary
// itself). The layout, its writer and its reader; docs/meridane-idx.md
// describes the file for the sysop.
//
// The file is a cache: a torn, foreign, older or damaged one is no summary
// at all (the directory is listed as if it were missing), never a wrong one.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meridane {

// Always spelled so, in the directory it describes.
inline constexpr std::string_view kNameSummaryFileName = "MERIDANE.IDX";

// The format line the file opens with; another version is not read.
inline constexpr std::string_view kNameSummaryFormat = "MERIDANE NAMES 1\r\n";

// Offsets of the fixed header (numbers little-endian, 64 bits each).
inline constexpr std::size_t kNameSummaryDeviceOffset = 24;
inline constexpr std::size_t kNameSummaryInodeOffset = 32;
inline constexpr std::size_t kNameSummaryModifiedOffset = 40;  // seconds, then nanoseconds
inline constexpr std::size_t kNameSummaryChangedOffset = 56;   // seconds, then nanoseconds
inline constexpr std::size_t kNameSummarySizeOffset = 72;
inline constexpr std::size_t kNameSummaryLinksOffset = 80;
inline constexpr std::size_t kNameSummaryStartedOffset = 88;  // seconds, then nanoseconds
inline constexpr std::size_t kNameSummaryWordsOffset = 104;
inline constexpr std::size_t kNameSummaryChecksumOffset = 112;
inline constexpr std::size_t kNameSummaryHeaderSize = 128;  // the bits follow

// What one listing found: the directory's identity and stamps as they stood
// when it began (device, inode, modification and change times, size and link
// count; the other fields of `listed` are not kept), the moment it began by
// the system's clock, and the summary's bits.
struct StoredNameSummary {
  struct stat listed {};
  struct timespec started {};
  std::vector<std::uint64_t> bits;
};

// The whole file for `summary`.
std::string EncodeNameSummary(const StoredNameSummary& summary);

// The summary in `bytes`, or none when they are not exactly a file of this
// format's version holding `words` words of bits whose checksum matches.
std::optional<StoredNameSummary> DecodeNameSummary(std::string_view bytes, std::size_t words);

// What the header alone says (no bits), when `header` (the file's first
// kNameSummaryHeaderSize bytes) is of this format's version and counts
// `words` words: enough to pass over a file of another directory or of an
// older listing without reading the rest. Whether the file is whole only
// DecodeNameSummary can tell.
std::optional<StoredNameSummary> DecodeNameSummaryHeader(std::string_view header,
                                                         std::size_t words);

// The size of a file holding `words` words of bits.
constexpr std::size_t NameSummaryFileSize(std::size_t words) {
  return kNameSummaryHeaderSize + words * 8;
}

}  // namespace meridane
