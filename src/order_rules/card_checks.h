// The local checks of a card before it is queued or sent for authorisation:
// the expiry against today, the Luhn check digit, and the card type read from
// the leading digits, which must be one the sysop accepts. No outside help.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "calendar/clock.h"

namespace meridane {

// The card types; their codes are the digits of CARDLIST=.
enum class CardType {
  None = 0,
  AmexOptima = 1,
  Visa = 2,
  MasterCard = 3,
  Discover = 4,
  CarteBlanche = 5,
  DinersClub = 6,
  Jcb = 7,
};

// The type's name in messages and the report: "Visa Card"; empty for None.
std::string_view CardTypeName(CardType type);

// The accepted types, indexed by code (1 to 7); entry 0 is unused.
using AcceptedCards = std::array<bool, 8>;
bool IsCardAccepted(const AcceptedCards& accepted, CardType type);

// Whether a card valid through `month` of the two-digit `year` has expired by
// `today`. The year is read in the window from 50 years before to 49 after the
// current year (in 2025, "99" is 1999 and "30" is 2030). A card is good
// through its whole month.
bool IsCardExpired(int month, int year, const LocalDateTime& today);

// The Luhn check digit of all digits of `number` but the last.
// REQUIRES: `number` holds decimal digits only.
int LuhnCheckDigit(std::string_view number);

// The type the leading digits of `number` name; None when they name none.
// REQUIRES: `number` holds decimal digits only.
CardType CardTypeOf(std::string_view number);

enum class CardCheckResult { Expired, Invalid, NotAccepted, Accepted };

struct CardCheck {
  CardCheckResult result = CardCheckResult::Invalid;
  bool cardExpired = false;
  std::string expiryText;  // MMYY, zero-filled ("0307"); empty for an expired card
  int checkDigit = 0;
  bool cardValid = false;  // the check digit is right and the type is known
  CardType cardType = CardType::None;
  std::string cardTypeName;
};

// The checks in their order: the expiry first (an expired card is not looked
// at further), then the check digit and the type (no type makes the card
// invalid, not unaccepted), then the accepted types.
// REQUIRES: `cardNumber` holds decimal digits only; `expiryMonth` 1-12,
// `expiryYear` 0-99.
CardCheck CheckCard(std::string_view cardNumber, int expiryMonth, int expiryYear,
                    const AcceptedCards& accepted, const LocalDateTime& today);

}  // namespace meridane
