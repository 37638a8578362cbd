/*
 * Builds one list of file names from fixed names, the command line, the environment and the loaded
 * configuration, then has each distinct file judged once. CallFiles only gathers and may return
 * blanks and repeats. CheckTrust drops both, and turns each refusal into a finding under the name
 * as listed.
 */
#include "core/trust_check.h"

#include <set>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/door_exit.h"
#include "core/drop_file.h"
#include "core/node_lock.h"
#include "core/transaction_journal.h"
#include "hostdata/host_config.h"
#include "hostdata/name_summary_file.h"
#include "hostdata/text_helpers.h"
#include "order_rules/card_seal.h"

namespace meridane {
namespace {

constexpr std::string_view kSubject = "trust";

// The files of a call, as DOS or host names, in the order it meets them.
std::vector<std::string> CallFiles(const NodeFacts& facts, std::string_view commandLine) {
  std::vector<std::string> names{std::string(kNodeLockName), std::string(kNameSummaryFileName),
                                 std::string(kJournalFileName)};
  // When no configuration file is located, the name the command line asks for is judged instead.
  const LocatedConfig located = LocateConfig(facts.files, commandLine);
  names.push_back(located.path.empty() ? ConfigNameOf(commandLine) : located.path);
  if (const auto key = facts.environment.Get(kSealKeyVariable); key && !key->empty()) {
    names.push_back(*key);
  }
  names.push_back(std::string(kDropFileName));
  names.push_back(std::string(kHostConfigFileName));
  names.push_back("USERREC.BIN");
  names.push_back("USERINFO.DAT");
  // Every name from here on comes out of the configuration, so without one the list ends.
  if (!facts.haveConfig) return names;
  const DoorConfig& config = facts.config;
  const ScreenPaths& screens = config.screens;
  for (const std::string* screen :
       {&screens.welcome, &screens.failed, &screens.subInfo, &screens.badCard, &screens.expCard,
        &screens.newSub, &screens.renew, &screens.newPend, &screens.renPend, &screens.ordInfo,
        &screens.order, &screens.ordPend}) {
    names.push_back(*screen);
  }
  // DefaultReportPaths writes into its argument and the facts are const, so the defaults go into a
  // copy.
  const DoorConfig paths = [&] {
    DoorConfig copy = config;
    DefaultReportPaths(copy);
    return copy;
  }();
  for (const std::string* file : {&paths.reportPath, &paths.logPath, &config.ccFile,
                                  &config.ccReply, &config.ccReject, &config.listFilePath}) {
    names.push_back(*file);
  }
  for (const std::string* locked : {&config.ccFile, &config.listFilePath, &paths.reportPath}) {
    // An unset path would otherwise become a bare ".LCK", which the empty-name test in CheckTrust
    // lets through.
    if (!locked->empty()) names.push_back(*locked + ".LCK");
  }
  const std::string_view line = TrimBlanks(config.ccBatch);
  // Only the program is judged, not its arguments: "CHARGE.BAT /Q" gives "CHARGE.BAT". Without a
  // blank, find returns npos and the whole line is taken.
  names.emplace_back(line.substr(0, line.find(' ')));
  return names;
}

}  // namespace

void CheckTrust(const NodeFacts& facts, std::string_view commandLine, NodeFindings& findings) {
  std::set<std::string> judged;
  for (const std::string& name : CallFiles(facts, commandLine)) {
    if (name.empty()) continue;
    const std::string host = facts.files.Resolve(name);
    // Compared as resolved, so two spellings of one host file give one finding, under the first.
    if (!judged.insert(host).second) continue;
    const TrustProblem problem = facts.files.Judge(name);
    if (!problem.Ok()) {
      findings.Problem(kSubject, std::string(kRefusedFileLine) + problem.Text(), name);
    }
  }
}

}  // namespace meridane
