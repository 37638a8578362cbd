/*
 * Checks how three kinds of settings are read from environment variables: an idle limit in
 * minutes, a character set, and a number of seconds. The tests run tables of values, each against
 * a fresh MapEnvironment so that no value carries over to the next case. They differ in what bad
 * input gives: a default for the first two, no value for the seconds.
 */
#include "hostdata/environment_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace meridane {
namespace {

TEST(IdleLimitTest, TheSettingInMinutes) {
  const struct {
    const char* value;  // nullptr: not set
    int minutes;
  } cases[] = {{nullptr, 5}, {"", 5},   {"0", 0},   {" 12 ", 12},
               {"abc", 5},   {"-3", 5}, {"1.5", 5}, {"99999999999999", 24 * 60}};
  // Zero is kept as a value of its own, while empty, negative, fractional or non-numeric text
  // falls back to 5. A number too large is capped at a day, 1440 minutes, rather than refused.
  for (const auto& c : cases) {
    MapEnvironment environment;
    if (c.value != nullptr) environment.Set("MERIDANE_IDLE", c.value);
    EXPECT_EQ(IdleMinutes(environment), c.minutes) << (c.value ? c.value : "(unset)");
  }
}

TEST(CharsetSettingTest, NamesInAnyCaseElseCp437) {
  const struct {
    const char* value;  // nullptr: not set
    std::optional<CharsetSetting> read;
    CharsetSetting setting;
  } cases[] = {
      {nullptr, {}, CharsetSetting::Cp437},
      {"", {}, CharsetSetting::Cp437},
      {"cp437", CharsetSetting::Cp437, CharsetSetting::Cp437},
      {" UTF-8 ", CharsetSetting::Utf8, CharsetSetting::Utf8},
      {"utf8", CharsetSetting::Utf8, CharsetSetting::Utf8},
      {"Auto", CharsetSetting::Auto, CharsetSetting::Auto},
      {"latin1", {}, CharsetSetting::Cp437},
      {"UTF-16", {}, CharsetSetting::Cp437},
  };
  for (const auto& c : cases) {
    MapEnvironment environment;
    if (c.value != nullptr) {
      environment.Set("MERIDANE_CHARSET", c.value);
      // An unknown name such as latin1 reads as no value here; the fallback to Cp437 appears only
      // in CharsetSettingOf below.
      EXPECT_EQ(ReadCharsetSetting(c.value), c.read) << c.value;
    }
    EXPECT_EQ(CharsetSettingOf(environment), c.setting) << (c.value ? c.value : "(unset)");
  }
}

// Stricter than the idle limit: blanks around the digits are refused, and a number above the most
// gives nothing instead of being capped. The twenty-digit case would not fit in 64 bits.
TEST(SecondsSettingTest, DigitsAboveZeroUpToTheMostElseNothing) {
  const struct {
    const char* value;  // nullptr: not set
    std::optional<std::chrono::seconds> seconds;
  } cases[] = {
      {nullptr, {}},
      {"", {}},
      {"30", std::chrono::seconds(30)},
      {"0", {}},
      {" 30", {}},
      {"30s", {}},
      {"-5", {}},
      {"1000000000", std::chrono::seconds(kMostSettingSeconds)},
      {"1000000001", {}},
      {"99999999999999999999", {}},
  };
  for (const auto& c : cases) {
    MapEnvironment environment;
    if (c.value != nullptr) environment.Set("MERIDANE_STALL", c.value);
    EXPECT_EQ(SecondsSetting(environment, "MERIDANE_STALL"), c.seconds)
        << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
}  // namespace meridane
