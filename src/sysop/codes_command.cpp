// meridane-sysop codes: the upgrade codes of MERIDANE.LST, added, listed and
// removed under the list's lock (sysop/upgrade_codes.h).
#include "hostdata/file_lock.h"
#include "hostdata/text_helpers.h"
#include "order_rules/upgrade_list.h"
#include "sysop/subcommands.h"
#include "sysop/terminal_text.h"
#include "sysop/upgrade_codes.h"

namespace meridane {
namespace {

constexpr std::string_view kHelp =
    "usage: meridane-sysop codes add NAME [--code CODE]\n"
    "       meridane-sysop codes list\n"
    "       meridane-sysop codes remove NAME\n"
    "       (each also with [--node DIR] [--config NAME])\n"
    "\n"
    "The upgrade codes of the list MERIDANE.LST in LISTPATH=. 'add' puts the line\n"
    "'NAME CODE' into the list and prints the code: CODE when given, else 8 letters\n"
    "and digits drawn from the system's random source (no 0, O, 1 or I). Mail it to\n"
    "the caller. 'list' prints the lines; 'remove' takes out NAME's line and prints\n"
    "it. A line is a name and a code: the code is its last word, the name all\n"
    "before it, and NAME's line is the first whose name is NAME exactly, as the\n"
    "door finds it: JOHN SMITH's line is not JOHN's, so 'add JOHN' is taken beside\n"
    "it and 'remove JOHN' leaves it. The list is changed under its lock, as the\n"
    "door changes it, while nodes go on granting.\n"
    "\n"
    "  --code CODE  the code to write (4 characters or more, one word, no /)\n";

// The name and the code from the command line both pass through here, so " john smith " is looked
// up and written as JOHN SMITH.
std::string Upper(std::string_view text) {
  return UpperCase(TrimBlanks(text));
}

// The list's lines; `exists` false for a missing list.
struct ReadList {
  UpgradeList list;
  bool exists = false;
  // Stays 0 for a missing list too, so `exists` has to be looked at as well.
  int error = 0;
};

// A missing list comes back as an empty one without an error, which lets add start a new list;
// list and remove turn it into a refusal themselves.
ReadList Read(const DosFiles& files, const std::string& path) {
  ReadList read;
  if (!files.Exists(path)) return read;
  read.exists = true;
  const ReadResult bytes = files.ReadFile(path);
  read.error = bytes.error;
  // A failed reading leaves `list` empty, the same as a list without lines. The error must be
  // tested before anything is written, or add would replace the whole list with its one new line.
  if (bytes.error == 0) read.list = ParseUpgradeList(bytes.bytes);
  return read;
}

}  // namespace

// The command line is settled completely before the node is opened, so a usage problem touches no
// file. After that, list only reads and returns early, while add and remove share the path below
// it: take the lock, read, change the lines in memory, replace the file, and print only once that
// has succeeded.
int RunCodes(const std::vector<std::string>& args, const SysopSeams& seams) {
  KnownOptions known;
  known.withValue = {"--code"};
  AddNodeOptions(known);
  const CommandLine line = ParseCommandLine(args, known);
  if (const std::optional<int> status = ProblemOrHelp(line, seams, "codes", kHelp)) return *status;
  if (line.words.empty()) return UsageProblem(seams, "codes", "give add, list or remove");
  const std::string& action = line.words[0];
  const bool add = action == "add";
  const bool remove = action == "remove";
  if (!add && !remove && action != "list") {
    return UsageProblem(seams, "codes", "unknown action " + action);
  }
  // The action is the first word, so a name typed without quotes, as in add JOHN SMITH, makes
  // three words and is refused here instead of being taken as JOHN.
  if ((add || remove) && line.words.size() != 2) {
    return UsageProblem(seams, "codes", "give the caller's name as one argument (in quotes)");
  }
  if (!add && line.Has("--code")) return UsageProblem(seams, "codes", "--code is for add");
  if (!add && !remove && line.words.size() != 1) {
    return UsageProblem(seams, "codes", "unexpected " + line.words[1]);
  }
  const std::string name = add || remove ? Upper(line.words[1]) : std::string();
  std::string code;
  if (add && line.Has("--code")) {
    code = Upper(line.Value("--code"));
    // The code is checked together with the name because whether it can stand depends on both; the
    // drawn codes below go through the same check.
    if (const std::string problem = CodeProblem(code, name); !problem.empty()) {
      return UsageProblem(seams, "codes", problem);
    }
  }

  int status = kSysopFailed;
  const std::unique_ptr<SysopNode> node = OpenNode(line, seams, status);
  if (!node) return status;
  const DosFiles& files = *node->files;
  const std::string& path = node->paths.listPath;
  if (path.empty()) return Fail(seams, node->paths.configPath + " gives no LISTPATH=");
  const std::string shown = files.Resolve(path);

  // Listing takes no lock: it writes nothing back, so nothing rests on the list staying as it was
  // read.
  if (!add && !remove) {
    const ReadList read = Read(files, path);
    if (!read.exists) return Fail(seams, "no upgrade list " + shown);
    if (read.error != 0) return FileFail(seams, files, shown, read.error);
    for (const std::string& text : read.list.lines) {
      if (!text.empty()) seams.out << TerminalSafe(text) << "\n";
    }
    return kSysopDone;
  }
  // Asked before the lock, so that a removal without a list ends at once instead of waiting; asked
  // again after the reading, since the list may go away during the wait.
  if (remove && !files.Exists(path)) return Fail(seams, "no upgrade list " + shown);

  const FileLock lock(files, path, FileLock::Wait::Block);
  if (!lock.held()) {
    if (TrustRefused(files, lock.error())) return FileFail(seams, files, shown, lock.error());
    return Fail(seams, "cannot lock the list (" + shown + ".LCK): " + LockErrorText(lock.error()));
  }
  // The reading has to come after the lock is held. The whole file is written back from these
  // lines, so a line another holder of the lock added or took out before then would be undone by
  // an older copy.
  ReadList read = Read(files, path);
  if (read.error != 0) return FileFail(seams, files, shown, read.error);
  if (remove && !read.exists) return Fail(seams, "no upgrade list " + shown);
  std::string written;
  if (remove) {
    const std::optional<std::size_t> found = FindCallerLine(read.list, name);
    if (!found) {
      // Only the wording of the refusal differs: with a line for JOHN SMITH and none for JOHN,
      // removing JOHN shows that line and asks for the whole name. Neither branch changes the
      // list.
      if (const auto longer = FindLongerNameLine(read.list, name)) {
        return Fail(seams, "no line for " + name + " in " + shown + ": the line '" +
                               read.list.lines[*longer] + "' is for " +
                               std::string(SplitListLine(read.list.lines[*longer]).name) +
                               " (give the caller's whole name); nothing changed");
      }
      return Fail(seams, "no line for " + name + " in " + shown + "; nothing changed");
    }
    written = read.list.lines[*found];
    // The second argument is the index of the line to leave out; the lines in memory stay as they
    // are.
    if (const int error = files.ReplaceFile(path, UpgradeListBytes(read.list, *found), true)) {
      return FileFail(seams, files, shown, error, "; nothing changed");
    }
    seams.out << written << "\n";
    return kSysopDone;
  }
  // Checked against the list read under the lock, so no other holder of it can add a line for this
  // name between the check and the replacement.
  if (const std::string problem = NewLineProblem(read.list, name); !problem.empty()) {
    return Fail(seams, problem + "; nothing changed");
  }
  if (code.empty()) {
    // Drawn until it can stand after the name (a drawn code is almost never
    // a piece of it).
    for (int attempt = 0; attempt < 100 && code.empty(); ++attempt) {
      const std::optional<std::string> drawn = DrawUpgradeCode();
      if (!drawn) return Fail(seams, "the system's random source cannot be read; nothing changed");
      // A draw that cannot stand beside the name leaves `code` empty, which sends the loop round
      // for another.
      if (CodeProblem(*drawn, name).empty()) code = *drawn;
    }
  }
  read.list.lines.push_back(CallerLine(name, code));
  // An index one past the last line leaves none out: with two lines and the new one the size is 3,
  // while the indexes are 0 to 2.
  if (const int error =
          files.ReplaceFile(path, UpgradeListBytes(read.list, read.list.lines.size()), true)) {
    return FileFail(seams, files, shown, error, "; nothing changed");
  }
  // Printed last, so a code the sysop sees and mails is one the list already holds.
  seams.out << code << "\n";
  return kSysopDone;
}

}  // namespace meridane
