/*
 * Turns a key file's text into a raw key and back, and uses a public key to seal text as base64.
 * LoadSealKey reads the file named by the environment and hands the raw key on only when no
 * problem was found. That key then goes to SealCardNumber, on which SealedKeptFile builds.
 * LoadSealKey also initialises libsodium, so it comes before any sealing.
 */
#include "order_rules/card_seal.h"

#include <sodium.h>

#include <vector>

#include "order_rules/transaction_report.h"

namespace meridane {
namespace {

constexpr char kHex[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string KeyFileText(std::string_view kind, std::string_view key) {
  std::string text(kind);
  text += ' ';
  // Taken as unsigned, so that a byte of 0x80 or more gives an index from 0 to 15 after the shift.
  for (unsigned char byte : key) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text + "\n";
}

std::optional<std::string> KeyFromFileText(std::string_view text, std::string_view kind) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  // The length is compared before the blank is looked up, which keeps that index in range. It also
  // leaves exactly 64 digits, so each pair below is whole: a public key's line has 24 + 1 + 64 =
  // 89 characters.
  if (!text.starts_with(kind) || text.size() != kind.size() + 1 + 2 * kSealKeySize ||
      text[kind.size()] != ' ') {
    return std::nullopt;
  }
  const std::string_view hex = text.substr(kind.size() + 1);
  std::string key;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key += static_cast<char>(high * 16 + low);
  }
  return key;
}

SealKeyLoad LoadSealKey(const DosFiles& files, const Environment& environment) {
  SealKeyLoad load;
  const std::string name = environment.GetOrEmpty(kSealKeyVariable);
  // With both fields empty the caller sees sealing as off, not as failed.
  if (name.empty()) return load;
  const std::string shown = std::string(kSealKeyVariable) + "=" + name;
  if (!files.Exists(name)) {
    load.problem = "The sealing key " + shown + " is not there.";
    return load;
  }
  const ReadResult read = files.ReadFile(name, 4096);
  if (read.error != 0) {
    load.problem = "The sealing key " + shown + " cannot be read.";
    return load;
  }
  // Tested before the public kind, so that a mixed-up pair of files gets its own message.
  if (KeyFromFileText(read.bytes, kSecretKeyKind)) {
    load.problem = "The sealing key " + shown +
                   " is a secret key: give the door the public one (the .pub file).";
    return load;
  }
  const std::optional<std::string> key = KeyFromFileText(read.bytes, kPublicKeyKind);
  // sodium_init gives 1 when it has already run, so only a negative result is a failure.
  if (!key || sodium_init() < 0) {
    load.problem = "The sealing key " + shown + " is not a public key of meridane-sysop keygen.";
    return load;
  }
  load.publicKey = *key;
  return load;
}

std::string SealCardNumber(std::string_view publicKey, std::string_view cardNumber) {
  std::vector<unsigned char> sealed(cardNumber.size() + crypto_box_SEALBYTES);
  crypto_box_seal(sealed.data(), reinterpret_cast<const unsigned char*>(cardNumber.data()),
                  cardNumber.size(), reinterpret_cast<const unsigned char*>(publicKey.data()));
  // The length counts the closing zero byte: 16 digits seal to 16 + 48 = 64 bytes, which take 88
  // characters and the zero, cut off below.
  std::string text(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  return text;
}

std::string SealedKeptFile(std::string_view publicKey, std::string_view bytes) {
  std::string text = MaskLongDigitRuns(std::string(bytes));
  if (!text.empty() && !text.ends_with("\r\n")) text += "\r\n";
  // The seal takes the original bytes, not the masked text, so opening it gives back the whole
  // file.
  return text + std::string(kSealedCopyLabel) + SealCardNumber(publicKey, bytes) + "\r\n";
}

}  // namespace meridane
