#include "core/node_check.h"

#include "core/ending_files_check.h"
#include "core/journal_recovery.h"
#include "core/node_lock.h"
#include "core/screen_check.h"
#include "core/settings_check.h"
#include "core/start_check.h"
#include "core/trust_check.h"

namespace meridane {

std::vector<NodeProblem> CheckNode(const DosFiles& files, const Environment& environment,
                                   const Clock& clock, std::string_view commandLine,
                                   const NodeCheckOptions& options) {
  NodeFindings findings(files);
  NodeFacts facts(files, environment, clock);
  facts.mayWrite = options.mayWrite;
  facts.mayRead = options.mayRead;

  // The first thing a call meets: another door on the node.
  CheckNodeHolder(files, findings);
  CheckStartUp(commandLine, facts, findings);
  CheckTrust(facts, commandLine, findings);
  if (facts.haveConfig && facts.haveCaller && facts.caller.lineMode != "LOCAL") {
    CheckConnection(facts, options.deviceProblem, findings);
    CheckConsole(environment, options.deviceProblem, options.mayOpenDevice, findings);
  }
  CheckSettings(environment, findings);
  if (facts.haveConfig) CheckScreens(facts, findings);

  // What a call meets after start-up, step by step: what an earlier call
  // left unfinished, the dialogues, the files their endings write.
  for (const WaitingTransaction& waiting :
       FindWaitingTransactions(facts.files, facts.haveConfig ? facts.config.ccReply : "",
                               facts.haveConfig ? &facts.config : nullptr)) {
    if (waiting.problem) {
      findings.Problem(waiting.subject, waiting.message, waiting.name);
    } else {
      findings.Warning(waiting.subject, waiting.message, waiting.name);
    }
  }
  if (!facts.haveConfig) return findings.Take();
  for (const NodeCheck& check : options.moreChecks) check(facts, findings);
  CheckEndingFiles(facts, findings);
  return findings.Take();
}

}  // namespace meridane
