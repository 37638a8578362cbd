// Everything MERIDANE.CFG says, the door's fixed texts, and what start-up
// works out from them. Filled once at start-up (the reader, then validation);
// afterwards read everywhere. The only later changes: the main menu may clear
// `creditMode`, and the first report entry stores the default report and log
// paths back.
//
// Values are upper-cased when read, except the ITEM= and EXTRA= texts. A
// profile list is one text with one blank at each end and blanks between the
// names (" NEW VISITOR "); a single profile (UPGRADESEC=, NEWSUBSEC=) carries
// one blank at each end too (" GOLD ").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/door_version.h"
#include "order_rules/card_checks.h"
#include "order_rules/order_item.h"

namespace meridane {

// The text screens, each the text path followed by its file name.
struct ScreenPaths {
  std::string welcome;  // WELCOME.TXT, after an upgrade
  std::string failed;   // FAILED.TXT, after a refused upgrade code
  std::string subInfo;  // SUBINFO.TXT
  std::string badCard;  // BADCARD.TXT
  std::string expCard;  // EXPCARD.TXT
  std::string newSub;   // NEWSUB.TXT
  std::string renew;    // RENEW.TXT
  std::string newPend;  // NEWPEND.TXT
  std::string renPend;  // RENPEND.TXT
  std::string ordInfo;  // ORDINFO.TXT
  std::string order;    // ORDER.TXT
  std::string ordPend;  // ORDPEND.TXT
};

struct DoorConfig {
  // Fixed texts.
  std::string doorTitle = kDoorTitle;
  std::string doorVersion = kDoorVersion;

  // The configuration file as finally opened (a DOS or host name).
  std::string configPath;

  // 0: no CTSCHECK= or FOSSIL=; 1: CTSCHECK= holding "NO" (XON/XOFF);
  // 2: any other CTSCHECK=, or FOSSIL= (RTS/CTS). The first CTSCHECK= wins.
  int ctsCheckMode = 0;
  bool useFossil = false;

  bool creditMode = false;
  bool upgradeMode = false;
  bool modeGiven = false;

  std::string listPath;  // ends in a separator after validation
  std::string textPath;  // ends in a separator after validation

  std::string upgradeAccess;  // profile list
  std::string upgradeSec;     // one profile, blank at each end
  std::string upgradeMinText;
  std::int16_t upgradeMin = 0;
  std::string newSubSec;  // one profile, blank at each end; " NONE " leaves the record
  std::string newSubMinText;
  std::int16_t newSubMin = 0;
  std::string creditAccess;  // profile list
  std::string renewSec;      // profile list

  // Bounds of an OPEN amount, whole dollars.
  std::int16_t minimumAmount = 0;
  std::int16_t maximumAmount = 0;

  // The catalogue, in file order; entry i of a list is element i - 1.
  std::vector<OrderItem> itemEntries;
  int itemCount = 0;
  bool hasItems = false;
  std::vector<OrderItem> extraEntries;
  int extraCount = 0;
  bool hasExtras = false;
  bool hasOpenEntry = false;  // some entry's text begins with capital "OPEN"

  std::string reportPath;  // empty: textPath + "MERIDANE.RPT"
  std::string logPath;     // empty: textPath + "MERIDANE.LOG"
  std::string ccFile;
  std::string ccBatch;
  std::string ccReject;
  std::string ccFormat;
  std::string cardList;
  std::string ccReply;

  // Worked out by validation.
  AcceptedCards acceptedCards{};
  bool rejectListPresent = false;
  int ccFormatCode = 0;      // 1: TELEPC
  std::string listFilePath;  // listPath + "MERIDANE.LST", upgrade mode only
  ScreenPaths screens;
  std::string userFilePath;  // C:\...\USERREC.BIN, set when the user file is found

  // From the environment: the public key MERIDANE_SEAL_KEY names (raw bytes),
  // empty when card numbers are not sealed (order_rules/card_seal.h).
  std::string sealKey;
};

// Stores the default report and log paths (beside the text screens) where
// REPORT= or LOGFILE= left them empty. With an empty text path they are names
// in the current directory.
void DefaultReportPaths(DoorConfig& config);

}  // namespace meridane
