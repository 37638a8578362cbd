/*
 * Moves numbers and length-prefixed texts between C++ values and raw record bytes, lowest byte
 * first whatever the machine's own order. The number and text readers go through ByteAt, so bytes
 * beyond the end count as zero. The writers instead throw std::out_of_range when a value does not
 * fit, and never lengthen the record.
 */
#include "hostdata/little_endian.h"

#include <algorithm>
#include <stdexcept>

namespace meridane {

std::uint8_t ByteAt(std::string_view bytes, std::size_t offset) {
  // The cast keeps bytes from 0x80 up positive; a signed char would spread its sign bit over the
  // higher bytes when combined.
  return offset < bytes.size() ? static_cast<std::uint8_t>(bytes[offset]) : 0;
}

std::uint16_t ReadU16(std::string_view bytes, std::size_t offset) {
  // Bytes 34 12 (hex) give 0x1234.
  return static_cast<std::uint16_t>(ByteAt(bytes, offset) | ByteAt(bytes, offset + 1) << 8);
}

std::int32_t ReadI32(std::string_view bytes, std::size_t offset) {
  // Put together unsigned so that the top byte can fill the sign bit; four FF bytes come out as
  // -1.
  const std::uint32_t value = static_cast<std::uint32_t>(ByteAt(bytes, offset)) |
                              static_cast<std::uint32_t>(ByteAt(bytes, offset + 1)) << 8 |
                              static_cast<std::uint32_t>(ByteAt(bytes, offset + 2)) << 16 |
                              static_cast<std::uint32_t>(ByteAt(bytes, offset + 3)) << 24;
  return static_cast<std::int32_t>(value);
}

std::uint64_t ReadU64(std::string_view bytes, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{ByteAt(bytes, offset + i)} << (8 * i);
  return value;
}

void WriteU16(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes.at(offset) = static_cast<char>(value & 0xFF);
  bytes.at(offset + 1) = static_cast<char>(value >> 8);
}

void WriteI32(std::string& bytes, std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) {
    bytes.at(offset + i) = static_cast<char>(bits >> (8 * i) & 0xFF);
  }
}

void WriteU64(std::string& bytes, std::size_t offset, std::uint64_t value) {
  // Checked before the loop, so a refused number leaves the record untouched.
  if (offset + 8 > bytes.size()) throw std::out_of_range("number outside the record");
  for (std::size_t i = 0; i < 8; ++i)
    bytes[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string ReadPrefixedText(std::string_view bytes, std::size_t offset, std::size_t fieldSize) {
  const std::size_t length = ByteAt(bytes, offset);
  // The length byte is not counted in `fieldSize`: with a field of 5, a length of 5 is taken and 6
  // gives "".
  if (length == 0 || length > fieldSize) return "";
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    text.push_back(static_cast<char>(ByteAt(bytes, offset + 1 + i)));
  }
  return text;
}

void WritePrefixedText(std::string& bytes, std::size_t offset, std::size_t fieldSize,
                       std::string_view text) {
  const std::size_t length = std::min(text.size(), fieldSize);
  // The field takes `fieldSize` + 1 bytes with its length byte, hence >=: a field of 5 at offset 0
  // needs 6 bytes.
  if (offset + fieldSize >= bytes.size()) throw std::out_of_range("text field outside the record");
  bytes[offset] = static_cast<char>(length);
  for (std::size_t i = 0; i < fieldSize; ++i) {
    bytes[offset + 1 + i] = i < length ? text[i] : ' ';
  }
}

}  // namespace meridane
