/*
 * Makes libsodium key pairs and opens card numbers sealed to them, keys being raw bytes held in
 * strings. Opening takes the secret key alone, since the public half is computed from it.
 */
#include "sysop/seal_keys.h"

#include <sodium.h>

#include <vector>

#include "order_rules/card_seal.h"

namespace meridane {
namespace {

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

SealKeyPair MakeSealKeyPair() {
  // A repeated sodium_init gives 1, so only a negative result is failure; both keys then come back
  // empty.
  if (sodium_init() < 0) return {};
  unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_box_SECRETKEYBYTES];
  crypto_box_keypair(publicKey, secretKey);
  SealKeyPair pair{std::string(reinterpret_cast<char*>(publicKey), sizeof publicKey),
                   std::string(reinterpret_cast<char*>(secretKey), sizeof secretKey)};
  sodium_memzero(secretKey, sizeof secretKey);
  return pair;
}

std::optional<std::string> OpenSealedCardNumber(std::string_view secretKey,
                                                std::string_view sealedText) {
  static_assert(crypto_box_PUBLICKEYBYTES == kSealKeySize &&
                crypto_box_SECRETKEYBYTES == kSealKeySize);
  if (sodium_init() < 0 || secretKey.size() != kSealKeySize) return std::nullopt;
  std::vector<unsigned char> sealed(sealedText.size());
  std::size_t length = 0;
  // With no characters to ignore and no end pointer, a stray space or newline fails the whole
  // text. The length check keeps the subtraction below from wrapping.
  if (sodium_base642bin(sealed.data(), sealed.size(), sealedText.data(), sealedText.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length < crypto_box_SEALBYTES) {
    return std::nullopt;
  }
  unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
  crypto_scalarmult_base(publicKey, Bytes(secretKey));
  // A sealed 16-digit number decodes to 64 bytes: 48 of seal, 16 of number.
  std::string number(length - crypto_box_SEALBYTES, '\0');
  if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(number.data()), sealed.data(), length,
                           publicKey, Bytes(secretKey)) != 0) {
    return std::nullopt;
  }
  return number;
}

}  // namespace meridane
