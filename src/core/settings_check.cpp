/*
 * Tells the sysop which environment settings would not take effect as written. CheckSettings goes
 * through them independently, hands each value to its reader and adds a finding when it is
 * refused. For the time zone, KnownTimeZone looks for a zone file first and then falls back on
 * PosixZoneRule, whose helpers move one shared position along the text.
 */
#include "core/settings_check.h"

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "hostdata/environment_settings.h"
#include "hostdata/text_helpers.h"
#include "order_rules/card_seal.h"

namespace meridane {
namespace {

std::string Trimmed(std::string_view text) {
  return std::string(TrimBlanks(text));
}

// A POSIX TZ rule: a zone's name (three letters or more, or <...>) and its
// offset, then optionally a summer name, its offset and the change rule.
bool ZoneName(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  if (at < text.size() && text[at] == '<') {
    const std::size_t close = text.find('>', at);
    // The brackets are not counted: <+03> holds three characters and passes, <+3> holds two and
    // fails.
    if (close == std::string_view::npos || close - at - 1 < 3) return false;
    at = close + 1;
    return true;
  }
  while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
  return at - start >= 3;
}

bool Offset(std::string_view text, std::size_t& at) {
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t digits = at;
  while (at < text.size() &&
         (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == ':')) {
    ++at;
  }
  // The loop takes colons too, so 5:30 is one offset, but the first character after any sign must
  // be a digit.
  return at > digits && std::isdigit(static_cast<unsigned char>(text[digits]));
}

// EST5EDT is taken as EST, 5 and EDT and ends at position 7; EST5 is complete after its offset.
// EST alone fails here and is known only through a zone file.
bool PosixZoneRule(std::string_view text) {
  std::size_t at = 0;
  if (!ZoneName(text, at) || !Offset(text, at)) return false;
  if (at == text.size()) return true;
  if (!ZoneName(text, at)) return false;
  // The summer offset may be left out, so the result is not looked at; the lines below decide on
  // what follows.
  if (at < text.size() && text[at] != ',') Offset(text, at);
  if (at == text.size()) return true;
  if (text[at] != ',') return false;
  // Only the characters of the change rule are tested, not its structure; ,M3.2.0,M11.1.0 passes.
  return text.find_first_not_of("0123456789JMm.,/:+-", at) == std::string_view::npos;
}

// The C library reads a TZ it does not know as UTC, without a word.
bool KnownTimeZone(const Environment& environment, std::string_view zone) {
  // A leading colon is not part of the name: :Europe/Paris is looked up as Europe/Paris.
  if (!zone.empty() && zone.front() == ':') zone.remove_prefix(1);
  if (zone.empty()) return true;
  std::string directory = environment.GetOrEmpty("TZDIR");
  if (directory.empty()) directory = "/usr/share/zoneinfo";
  const std::string file =
      zone.front() == '/' ? std::string(zone) : directory + "/" + std::string(zone);
  std::error_code error;
  // A name with two dots in a row is never looked up as a file, and goes on to the rule test like
  // one that is not found. The error_code form reports a failed lookup as false instead of
  // throwing.
  if (zone.find("..") == std::string_view::npos && std::filesystem::is_regular_file(file, error)) {
    return true;
  }
  return PosixZoneRule(zone);
}

}  // namespace

void CheckSettings(const Environment& environment, NodeFindings& findings) {
  const std::string idle = Trimmed(environment.GetOrEmpty("MERIDANE_IDLE"));
  if (!idle.empty() && !ReadIdleMinutes(idle)) {
    findings.Warning("MERIDANE_IDLE", Quoted(idle) + " is not whole minutes: the default, " +
                                          std::to_string(kDefaultIdleMinutes) +
                                          " minutes, is used.");
  }
  const std::string charset = environment.GetOrEmpty("MERIDANE_CHARSET");
  if (!Trimmed(charset).empty() && !ReadCharsetSetting(charset)) {
    // Only the text shown to the sysop is changed; the reader was given the value as it was set.
    std::string shown = UpperCase(charset);
    std::erase(shown, ' ');
    findings.Warning("MERIDANE_CHARSET",
                     Quoted(shown) + " is none of CP437, UTF-8 and AUTO: CP437 is used.");
  }
  for (const char* name : {"MERIDANE_STALL", "MERIDANE_CCBATCH_LIMIT"}) {
    const std::string raw = environment.GetOrEmpty(name);
    if (!raw.empty() && !SecondsSetting(environment, name)) {
      findings.Warning(name,
                       Quoted(raw) + " is not a number of seconds above 0: the default is used.");
    }
  }
  // An unset TZ is not checked, and one set but empty passes as known.
  if (const std::optional<std::string> zone = environment.Get("TZ");
      zone && !KnownTimeZone(environment, *zone)) {
    findings.Warning("TZ", Quoted(*zone) +
                               " names no time zone (no file of that name in the zone database, "
                               "and no TZ rule such as EST5EDT): dates and times would be UTC.");
  }
  // A sealing key that cannot be loaded is a problem, where the settings above give only warnings.
  if (const SealKeyLoad seal = LoadSealKey(findings.files(), environment); !seal.problem.empty()) {
    findings.Problem(kSealKeyVariable, seal.problem);
  }
}

}  // namespace meridane
