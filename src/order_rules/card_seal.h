// Card numbers sealed at rest. With MERIDANE_SEAL_KEY naming the file of a
// public key (written by `meridane-sysop keygen`), the door keeps no full card
// number readable anywhere: an entry that would show it shows the masked
// number and, on the line after it, the number sealed for that key (a sealed
// box: anyone with the public key can seal, only the secret key opens). The
// door needs only the public key; the secret one stays with the sysop.
//
// A key file is one line: its kind ("meridane-seal-public-key" or
// "meridane-seal-secret-key"), a blank, and the 32-byte key in hexadecimal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "hostdata/dos_files.h"
#include "hostdata/environment.h"

namespace meridane {

inline constexpr std::string_view kSealKeyVariable = "MERIDANE_SEAL_KEY";
inline constexpr std::size_t kSealKeySize = 32;
inline constexpr std::string_view kPublicKeyKind = "meridane-seal-public-key";
inline constexpr std::string_view kSecretKeyKind = "meridane-seal-secret-key";

// The text of a key file holding the raw `key` of `kind`.
std::string KeyFileText(std::string_view kind, std::string_view key);

// The raw key of a key file's text of `kind`; nothing for any other text.
std::optional<std::string> KeyFromFileText(std::string_view text, std::string_view kind);

struct SealKeyLoad {
  std::string publicKey;  // raw, kSealKeySize bytes; empty when sealing is off
  std::string problem;    // why the key named cannot be used; empty when it can
};

// The public key MERIDANE_SEAL_KEY names (a DOS or host file name). Unset or
// empty: sealing is off. A file that is missing, unreadable or not a public
// key is a problem: the door must then not take an order at all, since it
// could not keep the number as the sysop asked.
SealKeyLoad LoadSealKey(const DosFiles& files, const Environment& environment);

// What an entry stores in place of the full number: `cardNumber` sealed for
// `publicKey`, in base64. Each call seals anew (the text differs every time).
// REQUIRES: publicKey holds kSealKeySize bytes.
std::string SealCardNumber(std::string_view publicKey, std::string_view cardNumber);

// What a file the door keeps aside for the sysop (a stale request, a reply no
// entry copied) holds instead of its bytes when card numbers are sealed: its
// text with every run of twelve or more digits masked, then a line
// kSealedCopyLabel + the whole original sealed for `publicKey`.
// REQUIRES: publicKey holds kSealKeySize bytes.
std::string SealedKeptFile(std::string_view publicKey, std::string_view bytes);

inline constexpr std::string_view kSealedCopyLabel = "Sealed copy: ";

}  // namespace meridane
