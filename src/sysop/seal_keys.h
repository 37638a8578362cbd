// The sysop's half of sealed card numbers (order_rules/card_seal.h): making a
// key pair, and opening a sealed number with the secret key. The door never
// links this: it only seals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace meridane {

struct SealKeyPair {
  std::string publicKey;  // raw bytes
  std::string secretKey;
};

// A new key pair from the system's random source.
SealKeyPair MakeSealKeyPair();

// The card number in `sealedText` (as an entry stores it), opened with the raw
// `secretKey`; nothing when that key does not open it (another key's seal, or
// a text that is not a sealed number).
std::optional<std::string> OpenSealedCardNumber(std::string_view secretKey,
                                                std::string_view sealedText);

}  // namespace meridane
