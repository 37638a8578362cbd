#include "core/screen_check.h"

#include <unistd.h>

#include <string>

namespace meridane {
namespace {

constexpr std::string_view kCannotRead =
    "The door's account cannot read the screen: a call that is to show it ends there.";

// The length of the well-formed UTF-8 sequence of more than one byte at
// `at`, or 0.
std::size_t SequenceLength(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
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
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool SystemReadAccess(const std::string& hostPath) {
  return ::access(hostPath.c_str(), R_OK) == 0;
}

std::size_t FirstUtf8Character(std::string_view bytes) {
  std::size_t first = std::string_view::npos;
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = SequenceLength(bytes, at);
    if (length == 0) return std::string_view::npos;
    if (first == std::string_view::npos) first = at;
    at += length;
  }
  return first;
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
    const ReadResult read = facts.files.ReadFile(*screen);
    if (read.error != 0) continue;
    if (const std::size_t at = FirstUtf8Character(read.bytes); at != std::string_view::npos) {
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
