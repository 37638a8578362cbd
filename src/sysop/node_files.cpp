/*
 * Works out where a node's report, log and upgrade list lie from its configuration, and puts file
 * errors into words. FindNodeFiles has two ways to fail, locating and reading; each returns early
 * with `problem` set and the three file paths empty, so a caller has to look at `problem` first.
 * The wording is layered: FileProblemText asks TrustRefused before it falls back to FileErrorText,
 * and LockErrorText falls back the same way.
 */
#include "sysop/node_files.h"

#include "core/config_file.h"
#include "core/config_reader.h"
#include "core/door_config.h"
#include "core/door_exit.h"
#include "hostdata/dos_error.h"
#include "order_rules/upgrade_list.h"

namespace meridane {

NodeFiles FindNodeFiles(const DosFiles& files, std::string_view configName) {
  NodeFiles node;
  const LocatedConfig located = LocateConfig(files, configName);
  node.configPath = located.path;
  if (!located.problem.Ok()) {
    node.problem =
        "no configuration " + ConfigNameOf(configName) + " in the node directory or along PATH";
    return node;
  }
  const ReadResult read = files.ReadFile(located.path);
  if (read.error != 0) {
    // Both calls ask the same files.Distrusted(), so the flag and the wording agree.
    node.refused = TrustRefused(files, read.error);
    node.problem = FileProblemText(files, located.path, read.error);
    return node;
  }
  // Only the names of the files matter here: every other problem of the
  // configuration is the door's (meridane --check).
  DoorConfig config;
  const ConfigProblemSink ignore = [](const ConfigProblem&) { return true; };
  ParseConfigEach(read.bytes, config, ignore);
  config.upgradeMode = true;  // so that LISTPATH= is completed even in credit mode
  ValidateConfigEach(
      config, [&](std::string_view name) { return files.Exists(name); }, ignore);
  // Has to come before the two copies below, which would otherwise miss the defaults.
  DefaultReportPaths(config);
  node.reportPath = config.reportPath;
  node.logPath = config.logPath;
  // No separator is put in here: listPath must already end in one.
  if (!config.listPath.empty()) node.listPath = config.listPath + std::string(kUpgradeListName);
  return node;
}

std::string FileErrorText(int error) {
  switch (error) {
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "directory not found";
    case kDosNoHandles:
      return "too many open files";
    case kDosAccessDenied:
      return "access denied";
    case kDosDiskFull:
      return "disk full";
    case kDosGeneralFailure:
      return "input/output error";
    case kDosInvalidName:
      return "bad file name";
    default:
      return "file error " + std::to_string(error);
  }
}

bool TrustRefused(const DosFiles& files, int error) {
  // "Access denied" alone may be the host's own permissions; it counts as a refusal only when the
  // file service also holds a distrust to report.
  return error == kDosAccessDenied && !files.Distrusted().Ok();
}

std::string FileProblemText(const DosFiles& files, const std::string& shown, int error) {
  if (TrustRefused(files, error)) return std::string(kRefusedFileLine) + files.Distrusted().Text();
  return shown + ": " + FileErrorText(error);
}

std::string LockErrorText(int error) {
  if (error != kDosAccessDenied) return FileErrorText(error);
  return "access denied (another holds the lock for too long, or the lock file is another "
         "account's: run meridane-sysop as the door's account or as root)";
}

}  // namespace meridane
