/*
 * Reports screens that the door's account cannot read or that are saved as UTF-8. CheckScreens
 * passes each configured screen that exists, block by block, to a Utf8Scan, which has
 * SequenceLength judge the bytes above 127. The scan keeps its state between blocks, so they must
 * be fed in file order and First asked after the last one. One malformed sequence settles that a
 * file is not UTF-8.
 */
#include "core/screen_check.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace meridane {
namespace {

constexpr std::string_view kCannotRead =
    "The door's account cannot read the screen: a call that is to show it ends there.";

// The length of the well-formed UTF-8 sequence of more than one byte at
// `at`, or 0; `cut` is set when the bytes end inside a sequence that is
// well formed as far as it goes.
std::size_t SequenceLength(std::string_view bytes, std::size_t at, bool& cut) {
  cut = false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only begin overlong forms, and 80 to BF only continue a sequence, so they are
  // refused as leads, as is F5 and above.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  const std::size_t present = std::min(length, bytes.size() - at);
  // The bytes that are present are judged even in a cut sequence: E2 82 at the end sets `cut`,
  // while E2 41 returns 0 without it.
  if (present > 1 && (byte(at + 1) < low || byte(at + 1) > high)) return 0;
  for (std::size_t i = 2; i < present; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  if (present < length) {
    cut = true;
    return 0;
  }
  return length;
}

}  // namespace

bool SystemReadAccess(const std::string& hostPath) {
  return ::access(hostPath.c_str(), R_OK) == 0;
}

void Utf8Scan::Feed(std::string_view block, bool last) {
  if (broken_) return;
  std::string joined;
  std::string_view bytes = block;
  if (!carry_.empty()) {
    joined = carry_ + std::string(block);
    bytes = joined;
  }
  // offset_ already counts the carried bytes, so they are taken off again: when C3 ends a first
  // block of 4096 bytes, base is 4095, that byte's place in the file.
  const std::size_t base = offset_ - carry_.size();
  carry_.clear();
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    bool cut = false;
    const std::size_t length = SequenceLength(bytes, at, cut);
    if (length == 0) {
      // A sequence the block cut short is taken up again with the next one.
      if (cut && !last) {
        carry_ = std::string(bytes.substr(at));
        break;
      }
      broken_ = true;
      return;
    }
    if (first_ == std::string_view::npos) first_ = base + at;
    at += length;
  }
  // Adds the block alone, as the carried bytes were counted when they were first fed.
  offset_ += block.size();
}

std::size_t Utf8Scan::First() const {
  // An unfinished sequence withholds the answer even when an earlier character was found.
  return broken_ || !carry_.empty() ? std::string_view::npos : first_;
}

std::size_t FirstUtf8Character(std::string_view bytes) {
  Utf8Scan scan;
  scan.Feed(bytes, true);
  return scan.First();
}

void CheckScreens(const NodeFacts& facts, NodeFindings& findings) {
  const ScreenPaths& s = facts.config.screens;
  for (const std::string* screen :
       {&s.welcome, &s.failed, &s.subInfo, &s.badCard, &s.expCard, &s.newSub, &s.renew, &s.newPend,
        &s.renPend, &s.ordInfo, &s.order, &s.ordPend}) {
    if (screen->empty() || !facts.files.Exists(*screen)) continue;
    if (!facts.mayRead(facts.files.Resolve(*screen))) {
      findings.Problem("TEXTPATH=", kCannotRead, *screen);
      continue;
    }
    // Read a block at a time: a screen may be far larger than memory.
    Utf8Scan scan;
    const int error = facts.files.ForEachBlock(*screen, [&](std::string_view block) {
      scan.Feed(block, false);
      return !scan.Broken();
    });
    // A screen that could not be read to its end gets no verdict on its encoding.
    if (error != 0) continue;
    // The empty last block settles a carried sequence: a file ending in a lone C3 becomes broken
    // here and draws no warning.
    scan.Feed({}, true);
    if (const std::size_t at = scan.First(); at != std::string_view::npos) {
      findings.Warning("TEXTPATH=",
                       "The screen is saved as UTF-8 (its first such character at byte " +
                           std::to_string(at) +
                           "), and the door sends screens as CP437: CP437 callers would see "
                           "wrong characters, UTF-8 callers them encoded twice. Save it as CP437.",
                       *screen);
    }
  }
}

}  // namespace meridane
