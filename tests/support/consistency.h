// The consistency of a node after a call that was stopped (killed, or ended
// by a fault) and the next call on the node: every change the calls made to
// the user file and the list has its entries in the report and the log, and
// every entry's claim agrees with the files.
//  - Each transaction entry of the report has its log entry (the same date
//    line, in the same order); an authoriser's reply kept aside is reported
//    in both.
//  - An entry claims its change was made, unless it was written on recovery
//    and says the user record was not changed ("NO") or cannot tell
//    ("NOT KNOWN").
//  - The user file shows exactly the changes claimed made: for a version-4
//    order the expiration dates the made entries show are the record's
//    steps of 365 days; a version-3 new subscription or an upgrade is in the
//    file exactly when an entry claims it.
//  - A code struck from the list has an entry; an upgrade given has its code
//    struck.
//  - Every charge the authoriser made reached exactly one entry (its reply
//    copied in, or kept aside and reported).
//  - No journal, reply or lock is left waiting once the next call has run.
#pragma once

#include <string>
#include <vector>

#include "calendar/day_number.h"
#include "support/call_checker.h"
#include "support/door_node.h"

namespace meridane::testing {

// The expiration word of the sweeps' version-4 caller before any order.
inline constexpr int kFirstExpiryWord = 60000;
inline constexpr int kDaysBought = 365;

struct EntryClaim {
  std::string dateLine;
  bool keptReply = false;     // an authoriser's reply kept aside
  bool recovered = false;     // written on recovery
  std::string recordChanged;  // recovered: YES, NO or NOT KNOWN; "" when not said
  std::string listStruck;     // recovered upgrade: YES, NO or NOT KNOWN
  std::string newExpiry;      // "New expiration date: ..." of a version-4 order
  bool newSubscription = false;
  bool carriesReply = false;  // an "Authorization response:" line
  bool cutShort = false;      // a transaction entry without its change (no result, no upgrade)
  bool Made() const {
    return !keptReply && !cutShort &&
           (!recovered || recordChanged == "YES" || (recordChanged.empty() && listStruck.empty()));
  }
};

inline EntryClaim ClaimOf(const Entry& entry) {
  EntryClaim claim;
  claim.dateLine = entry.lines.empty() ? "" : entry.lines[0];
  bool result = false;
  bool upgraded = false;
  for (const std::string& line : entry.lines) {
    const auto value = [&line](std::string_view label) {
      return line.starts_with(label) ? line.substr(label.size()) : std::string();
    };
    if (line.starts_with("   Authoriser reply kept aside as ")) claim.keptReply = true;
    if (line.starts_with("   Written on recovery:")) claim.recovered = true;
    if (line.starts_with("   User record changed: "))
      claim.recordChanged = value("   User record changed: ");
    if (line.starts_with("   Upgrade code struck from the list: "))
      claim.listStruck = value("   Upgrade code struck from the list: ");
    if (line.starts_with("     New expiration date: "))
      claim.newExpiry = value("     New expiration date: ");
    if (line.find("Status: NEW SUBSCRIPTION") != std::string::npos) claim.newSubscription = true;
    if (line.find("Authorization response:") != std::string::npos) claim.carriesReply = true;
    if (line == "   Transaction result: ACCEPTED" || line == "   Transaction result: NOT PROCESSED")
      result = true;
    if (line.starts_with("   User was upgraded to ")) upgraded = true;
  }
  claim.cutShort = !claim.keptReply && !result && !upgraded;
  return claim;
}

class ConsistencyChecker {
 public:
  ConsistencyChecker(CallKind kind, int hostVersion, std::string userFile, Snapshot before)
      : kind_(kind),
        hostVersion_(hostVersion),
        userFile_(std::move(userFile)),
        before_(std::move(before)) {}

  // `charges`: how many times the authoriser approved a charge on the node.
  std::vector<std::string> Check(const Snapshot& now, int charges) const {
    std::vector<std::string> faults;
    const auto fault = [&faults](std::string text) { faults.push_back(std::move(text)); };

    for (const char* waiting : {"MERIDANE.JNL", "REPLY.DAT"}) {
      if (now.count(waiting)) fault(std::string(waiting) + " is still waiting after the next call");
    }
    for (const auto& [name, state] : now) {
      if (name.find(".ORPHAN-") != std::string::npos && state.mode != 0600)
        fault(name + " has mode " + std::to_string(state.mode));
    }

    std::vector<EntryClaim> report;
    std::vector<EntryClaim> log;
    for (const char* file : {"MERIDANE.RPT", "MERIDANE.LOG"}) {
      std::vector<EntryClaim>& claims = std::string(file) == "MERIDANE.RPT" ? report : log;
      const auto it = now.find(file);
      const EntryParse is = ParseEntries(it == now.end() ? "" : it->second.bytes);
      const auto was = before_.find(file);
      const EntryParse old = ParseEntries(was == before_.end() ? "" : was->second.bytes);
      if (!is.fault.empty()) {
        fault(std::string(file) + ": " + is.fault);
        continue;
      }
      for (std::size_t i = old.entries.size(); i < is.entries.size(); ++i) {
        if (!is.entries[i].fatal) claims.push_back(ClaimOf(is.entries[i]));
      }
    }
    if (report.size() != log.size()) {
      fault(std::to_string(report.size()) + " report entries but " + std::to_string(log.size()) +
            " log entries");
    } else {
      for (std::size_t i = 0; i < report.size(); ++i) {
        if (report[i].dateLine != log[i].dateLine || report[i].keptReply != log[i].keptReply)
          fault("report entry " + std::to_string(i + 1) + " has no log entry of its own");
      }
    }

    int made = 0;
    int struckClaims = 0;
    int accountedCharges = 0;
    std::vector<std::string> madeDates;
    for (const EntryClaim& claim : report) {
      if (claim.keptReply || claim.carriesReply) ++accountedCharges;
      if (claim.keptReply || claim.cutShort) continue;
      if (kind_ == CallKind::Upgrade) ++struckClaims;
      if (kind_ == CallKind::Order && hostVersion_ == 3 && !claim.newSubscription) continue;
      if (claim.recordChanged == "NOT KNOWN") {
        fault("an entry cannot tell whether its change was made");
        continue;
      }
      if (claim.Made()) {
        ++made;
        madeDates.push_back(claim.newExpiry);
      }
    }
    if (accountedCharges != charges) {
      fault(std::to_string(charges) + " charges but " + std::to_string(accountedCharges) +
            " entries with an authoriser's reply");
    }

    const auto user = now.find(userFile_);
    if (user == now.end()) {
      fault("the user file has gone");
      return faults;
    }
    if (kind_ == CallKind::Order && hostVersion_ == 4) {
      const std::string& raw = user->second.bytes;
      const int word =
          static_cast<unsigned char>(raw[618]) | (static_cast<unsigned char>(raw[619]) << 8);
      const int steps = (word - kFirstExpiryWord) / kDaysBought;
      if ((word - kFirstExpiryWord) % kDaysBought != 0 || steps < 0) {
        fault("the record's expiration word " + std::to_string(word) + " is no number of orders");
      } else {
        std::vector<std::string> expected;
        for (int step = 1; step <= steps; ++step)
          expected.push_back(DayNumberToText(kFirstExpiryWord + step * kDaysBought));
        std::vector<std::string> sorted = madeDates;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        if (sorted != expected) {
          fault("the record holds " + std::to_string(steps) + " orders, the entries claim " +
                std::to_string(made) + " made");
        }
      }
    } else {
      const bool changed = UserChanged(user->second.bytes);
      if (made != (changed ? 1 : 0)) {
        fault(std::string("the user file ") + (changed ? "is" : "is not") +
              " changed, the entries claim " + std::to_string(made) + " changes made");
      }
    }
    if (kind_ == CallKind::Upgrade) {
      const auto list = now.find("MERIDANE.LST");
      const bool struck = list != now.end() &&
                          list->second.bytes.find(std::string(kUpgradeCode)) == std::string::npos;
      if (struck && struckClaims == 0) fault("the code is struck from the list without an entry");
      if (!struck && made > 0) fault("an upgrade is given while its code is still listed");
    }
    return faults;
  }

 private:
  bool UserChanged(const std::string& bytes) const {
    const auto it = before_.find(userFile_);
    return it == before_.end() || it->second.bytes != bytes;
  }

  CallKind kind_;
  int hostVersion_;
  std::string userFile_;
  Snapshot before_;
};

}  // namespace meridane::testing
