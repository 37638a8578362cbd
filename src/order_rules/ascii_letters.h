// The accented letters of the PC character set (é, Å, ñ, ß and the like,
// which a UTF-8 caller's keys arrive as too) in the plain letters a sysop and
// a card processor can use: a name is charged under "JOSE ANGSTROM", never
// under what is left once such letters are dropped ("JOS NGSTRM").
#pragma once

#include <string>
#include <string_view>

namespace meridane {

// `text` with each accented Latin letter in its plain form (é is e, Å is A,
// æ is ae, ß is ss); every other byte as it was.
std::string PlainLetters(std::string_view text);

// Whether `text` holds a letter that has no plain form (the Greek letters of
// the PC set): such an answer is asked for again rather than kept without it.
bool HasLetterWithoutPlainForm(std::string_view text);

}  // namespace meridane
