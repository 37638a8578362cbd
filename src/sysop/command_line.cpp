/*
 * Goes through the arguments once from left to right, sorting each into an option or a plain word,
 * and stops at the first problem with the rest unread, so `problem` must be looked at before the
 * other fields are relied on.
 */
#include "sysop/command_line.h"

namespace meridane {

CommandLine ParseCommandLine(const std::vector<std::string>& args, const KnownOptions& known) {
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string word = args[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      line.words.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "-h") word = "--help";
    std::string value;
    bool valueGiven = false;
    // Cut at the first equals sign only: --note=a=b gives --note the value a=b.
    if (const std::size_t equals = word.find('='); equals != std::string::npos) {
      value = word.substr(equals + 1);
      word.resize(equals);
      valueGiven = true;
    }
    if (word == "--help" || known.flags.contains(word)) {
      if (valueGiven) {
        line.problem = "option " + word + " takes no value";
        return line;
      }
      line.options[word] = "";
    } else if (known.withValue.contains(word)) {
      if (!valueGiven) {
        if (i + 1 >= args.size()) {
          line.problem = "option " + word + " needs a value";
          return line;
        }
        // The next argument is taken whatever it looks like, so --note --json makes --json the
        // note.
        value = args[++i];
      }
      line.options[word] = value;
      line.repeated[word].push_back(value);
    } else {
      line.problem = "unknown option " + word;
      return line;
    }
  }
  return line;
}

}  // namespace meridane
