#include "hostdata/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace meridane {
namespace {

// The process's own variables, looked up by names that are and are not
// theirs: a name is matched whole, never as the prefix of a longer one.
TEST(ProcessEnvironmentTest, FindsWholeNamesOnly) {
  ASSERT_EQ(::setenv("MERIDANE_ENVTEST", "a=b", 1), 0);
  ASSERT_EQ(::setenv("MERIDANE_ENVTEST_EMPTY", "", 1), 0);
  ASSERT_EQ(::setenv("MERIDANE_ENVTESTS", "longer", 1), 0);
  ::unsetenv("MERIDANE_ENVTEST_UNSET");
  const struct {
    std::string_view name;
    std::optional<std::string> value;
  } cases[] = {
      {"MERIDANE_ENVTEST", "a=b"},
      {"MERIDANE_ENVTEST_EMPTY", ""},
      {"MERIDANE_ENVTESTS", "longer"},
      {"MERIDANE_ENVTES", std::nullopt},
      {"MERIDANE_ENVTEST_UNSET", std::nullopt},
      {"MERIDANE_ENVTEST=a", std::nullopt},
      {std::string_view("MERIDANE_ENVTEST\0X", 18), std::nullopt},
      {"", std::nullopt},
  };
  const ProcessEnvironment environment;
  for (const auto& c : cases) {
    EXPECT_EQ(environment.Get(c.name), c.value) << std::string(c.name);
  }
  // A name given as a view into a longer text ends where the view ends.
  const std::string_view within("MERIDANE_ENVTEST_EMPTY", 16);
  EXPECT_EQ(environment.Get(within), "a=b");
  ::unsetenv("MERIDANE_ENVTEST");
  ::unsetenv("MERIDANE_ENVTEST_EMPTY");
  ::unsetenv("MERIDANE_ENVTESTS");
}

}  // namespace
}  // namespace meridane
