#include "ordering/order_checks.h"

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/config_reader.h"
#include "core/file_write_check.h"
#include "hostdata/text_helpers.h"
#include "order_rules/order_item.h"
#include "ordering/authoriser_run.h"

namespace meridane {
namespace {

constexpr std::string_view kBatchNamesNothing =
    "No file matches the command: every card order would be left for the sysop to charge.";
constexpr std::string_view kEveryOrderLeft =
    " Every card order would be left for the sysop to charge.";
constexpr std::string_view kNoRequestName =
    "The authorisation program is run, but no request file is named.";
constexpr std::string_view kNoReplyName =
    "The authorisation program is run, but no reply file is named.";
constexpr std::string_view kReplyIsRequest =
    "The reply file is the request file: the door would read its own request, with the full "
    "card number, as the authoriser's answer.";
constexpr std::string_view kRequestWaiting =
    "A request file is there from an earlier order: the next online order keeps it aside for "
    "the sysop and goes on; see whether that earlier order was charged.";
constexpr std::string_view kNoRejectList =
    "Unable to locate the bad-card list: cards would not be checked against it.";

// The text after an entry's description, where its days are read from: a
// description cannot hold a comma, so one there cuts the description short and
// leaves the days field beginning with the rest of it.
std::string_view DaysField(const OrderItem& item, const OrderChoice& choice) {
  const std::string_view entry = item.text;
  const std::size_t start = entry.find(',') + 1 + choice.description.size();
  if (start >= entry.size() || entry[start] != ',') return {};
  return entry.substr(start + 1);
}

bool DescriptionCutByComma(const OrderItem& item, const OrderChoice& choice) {
  const std::string_view days = TrimBlanks(DaysField(item, choice));
  if (days.empty() || days.find(',') == std::string_view::npos) return false;
  const char first = days.front();
  return first != '-' && first != '+' && !std::isdigit(static_cast<unsigned char>(first));
}

// Names the same file, as the system finds it.
bool SameFile(const DosFiles& files, const std::string& a, const std::string& b) {
  const std::string first = files.Resolve(a);
  const std::string second = files.Resolve(b);
  if (first == second) return true;
  std::error_code error;
  return std::filesystem::equivalent(first, second, error);
}

std::string Dollars(int amount) {
  return '$' + std::to_string(amount) + ".00";
}

// The menus: a price the listing refuses ends the call there.
void CheckCatalogue(const DoorConfig& config, NodeFindings& findings) {
  auto checkList = [&](std::string_view key, TransactionKind kind,
                       const std::vector<OrderItem>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int number = static_cast<int>(i) + 1;
      const std::string entry = "entry " + std::to_string(number) + " " + Quoted(entries[i].text);
      const ListingLine line = MakeListingLine(entries[i], number);
      const bool badPrice = line.status == ListingStatus::BadPrice ||
                            (line.status == ListingStatus::Listed && !IsOpenAmount(entries[i]) &&
                             !MakeOrderChoice(kind, number, entries[i]));
      const std::optional<OrderChoice> choice =
          badPrice || line.status != ListingStatus::Listed
              ? std::nullopt
              : MakeOrderChoice(kind, number, entries[i], "1.00");
      if (badPrice) {
        findings.Problem(key, "The price of " + entry +
                                  " is not dollars with two decimals: the menu would end the call "
                                  "with \"" +
                                  std::string(TrimBlanks(kNoItemsMessage)) + "\"");
      } else if (choice && DescriptionCutByComma(entries[i], *choice)) {
        findings.Warning(key, "The description of " + entry +
                                  " ends at its second comma: the "
                                  "caller would see \"" +
                                  std::string(TrimBlanks(choice->description)) + "\" and get " +
                                  std::to_string(choice->daysToAdd) + " days for $" +
                                  choice->amountText + ". A description cannot hold a comma.");
      } else if (line.status == ListingStatus::NotListed) {
        findings.Warning(
            key, "The menu does not list " + entry + ": it needs a description after a comma.");
      }
    }
  };
  checkList("ITEM=", TransactionKind::Subscription, config.itemEntries);
  checkList("EXTRA=", TransactionKind::Extra, config.extraEntries);
}

// An amount the caller types must lie between MINIMUM= and MAXIMUM=.
void CheckOpenAmounts(const DoorConfig& config, NodeFindings& findings) {
  bool anyOpen = false;
  for (const auto* entries : {&config.itemEntries, &config.extraEntries}) {
    for (const OrderItem& item : *entries) anyOpen = anyOpen || IsOpenAmount(item);
  }
  if (!anyOpen) return;
  if (config.maximumAmount < config.minimumAmount) {
    findings.Problem("MAXIMUM=", "The " + Dollars(config.maximumAmount) + " maximum is below the " +
                                     Dollars(config.minimumAmount) +
                                     " minimum: no amount a caller types could be accepted.");
  } else if (config.maximumAmount <= 0) {
    findings.Problem("MAXIMUM=", "The " + Dollars(config.maximumAmount) +
                                     " maximum leaves no amount a caller could type.");
  }
}

// The authorisation command and the files it is given: validation has
// checked its format when its program exists; a call also needs the program
// to be one and the request and reply files to be named and writable.
void CheckAuthoriser(const NodeFacts& facts, NodeFindings& findings) {
  const DoorConfig& config = facts.config;
  if (!config.ccReject.empty() && !findings.DirectoryMissing("CCREJECT=", config.ccReject) &&
      !facts.files.Exists(config.ccReject)) {
    findings.Problem("CCREJECT=", kNoRejectList, config.ccReject);
  }
  if (TrimBlanks(config.ccBatch).empty()) return;
  const std::string program(CommandWord(config.ccBatch));
  if (!facts.files.Exists(program)) {
    findings.Problem("CCBATCH=", kBatchNamesNothing, program);
    return;
  }
  // Such a program would leave every order for the sysop to charge.
  const std::string cannotRun = ProgramStartProblem(facts.files.Resolve(program));
  if (!cannotRun.empty()) {
    findings.Problem("CCBATCH=", cannotRun + std::string(kEveryOrderLeft), program);
  }
  if (config.ccFile.empty()) {
    findings.Problem("CCFILE=", kNoRequestName);
  } else {
    CheckWritable(facts.mayWrite, findings, "CCFILE=", config.ccFile, "the request file",
                  Writing::Replaced, true);
    // Left over from an earlier order whose outcome the sysop should look at.
    if (facts.files.Exists(config.ccFile)) {
      findings.Warning("CCFILE=", kRequestWaiting, config.ccFile);
    }
  }
  if (config.ccReply.empty()) {
    findings.Problem("CCREPLY=", kNoReplyName);
  } else if (!config.ccFile.empty() && SameFile(facts.files, config.ccFile, config.ccReply)) {
    findings.Problem("CCREPLY=", kReplyIsRequest, config.ccReply);
  } else {
    // The door removes the reply once read, which its directory must allow.
    CheckWritable(facts.mayWrite, findings, "CCREPLY=", config.ccReply, "the reply file",
                  Writing::Replaced, false);
  }
}

}  // namespace

void CheckOrderSteps(const NodeFacts& facts, NodeFindings& findings) {
  if (!facts.config.creditMode) return;
  CheckCatalogue(facts.config, findings);
  CheckOpenAmounts(facts.config, findings);
  CheckAuthoriser(facts, findings);
}

}  // namespace meridane
