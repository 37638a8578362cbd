// The words of one subcommand's command line: its options (--name VALUE,
// --name=VALUE, or a flag without a value) and the other words in order.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace meridane {

struct KnownOptions {
  std::set<std::string, std::less<>> withValue;  // "--result", "--note"
  std::set<std::string, std::less<>> flags;      // "--card", "--json"
};

struct CommandLine {
  std::map<std::string, std::string, std::less<>> options;  // a flag maps to ""; the last value
  // Every value of an option given more than once ("--node A --node B"), in order.
  std::map<std::string, std::vector<std::string>, std::less<>> repeated;
  std::vector<std::string> words;
  std::string problem;  // empty, or what is wrong ("unknown option --x")

  bool Has(std::string_view name) const { return options.find(name) != options.end(); }
  std::string Value(std::string_view name) const {
    auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
  }
  std::vector<std::string> Values(std::string_view name) const {
    auto it = repeated.find(name);
    return it == repeated.end() ? std::vector<std::string>() : it->second;
  }
};

// Reads `args` by the options `known`. "--" ends the options; "-h" is "--help", which is
// always known.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const KnownOptions& known);

}  // namespace meridane
