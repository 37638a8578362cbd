#include "core/settings_check.h"

#include <string>

#include "hostdata/text_helpers.h"
#include "order_rules/card_seal.h"
#include "hostdata/environment_settings.h"

namespace meridane {
namespace {

std::string Trimmed(std::string_view text) {
  return std::string(TrimBlanks(text));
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
  if (const SealKeyLoad seal = LoadSealKey(findings.files(), environment); !seal.problem.empty()) {
    findings.Problem(kSealKeyVariable, seal.problem);
  }
}

}  // namespace meridane
