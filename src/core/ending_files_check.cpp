#include "core/ending_files_check.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/file_write_check.h"

namespace meridane {
namespace {

// The caller's record is written back by every order and upgrade: in place in
// a version-4 file, replaced whole beside itself in a version-3 one.
void CheckUserFile(const NodeFacts& facts, NodeFindings& findings) {
  if (!facts.haveUser) return;
  const std::string& name = facts.config.userFilePath;
  CheckWritable(facts.mayWrite, findings, name, name, "the user file",
                facts.host.version == 4 ? Writing::InPlace : Writing::Replaced, false);
}

// Every finished order and upgrade is appended to both.
void CheckReportAndLog(const NodeFacts& facts, NodeFindings& findings) {
  DoorConfig config = facts.config;
  if (!facts.haveConfig) return;
  DefaultReportPaths(config);
  CheckWritable(facts.mayWrite, findings, "REPORT=", config.reportPath, "the report",
                Writing::InPlace, true);
  // The sysop's tool reads each order from both entries: one file holding
  // both lists every order twice, an invitation to charge it twice.
  const std::string report = facts.files.Resolve(config.reportPath);
  const std::string log = facts.files.Resolve(config.logPath);
  std::error_code error;
  if (report == log || std::filesystem::equivalent(report, log, error)) {
    findings.Problem("LOGFILE=",
                     "The log is the report: every order would be entered in it twice, and "
                     "meridane-sysop pending would list each twice, to be charged twice.",
                     config.logPath);
    return;
  }
  CheckWritable(facts.mayWrite, findings, "LOGFILE=", config.logPath, "the log", Writing::InPlace,
                false);
}

}  // namespace

void CheckEndingFiles(const NodeFacts& facts, NodeFindings& findings) {
  CheckUserFile(facts, findings);
  CheckReportAndLog(facts, findings);
}

}  // namespace meridane
