// Reading and writing the little-endian numbers and length-prefixed texts of
// the host's binary files, byte by byte, never by casting bytes to a struct.
// Reads outside the bytes given count as zero bytes, so a short or damaged
// file can never be read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace meridane {

// Byte `offset` of `bytes`, 0 beyond the end.
std::uint8_t ByteAt(std::string_view bytes, std::size_t offset);
std::uint16_t ReadU16(std::string_view bytes, std::size_t offset);
std::int32_t ReadI32(std::string_view bytes, std::size_t offset);
std::uint64_t ReadU64(std::string_view bytes, std::size_t offset);

// REQUIRES: the bytes written lie inside `bytes`.
void WriteU16(std::string& bytes, std::size_t offset, std::uint16_t value);
void WriteI32(std::string& bytes, std::size_t offset, std::int32_t value);
void WriteU64(std::string& bytes, std::size_t offset, std::uint64_t value);

// The length-prefixed text at `offset` in a field of `fieldSize` characters:
// taken only when the length byte is 1 to `fieldSize`; 0 or a larger length
// gives "".
std::string ReadPrefixedText(std::string_view bytes, std::size_t offset, std::size_t fieldSize);

// Writes `text` as a length byte and its characters, padded with blanks to
// `fieldSize`; a longer text is cut to `fieldSize` (with a matching length
// byte), so the field never overflows. REQUIRES: the field lies inside `bytes`.
void WritePrefixedText(std::string& bytes, std::size_t offset, std::size_t fieldSize,
                       std::string_view text);

}  // namespace meridane
