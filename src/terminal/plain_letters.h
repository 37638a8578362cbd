// The plain ASCII form of a Latin letter (é is e, Ł is L, ß is ss, Œ is OE,
// þ is th): what a name or an address keeps of a letter a card processor and
// the sysop cannot be handed as it is. One table for every way a letter
// reaches the door: a PC byte of the caller's line, or a character a UTF-8
// caller types that the PC set lacks.
#pragma once

#include <string_view>

namespace meridane {

// The letter's plain form, in its own case; "" for a character that is not a
// Latin letter with one (a digit, a sign, a Greek or Cyrillic letter, CJK,
// an emoji). Covers the letters of Latin-1 and Latin Extended-A, and the
// few others a European caller types (ș ț, ƒ, capital ẞ). An ASCII
// character is its own plain form only when it is a letter.
std::string_view PlainFormOf(char32_t code);

}  // namespace meridane
