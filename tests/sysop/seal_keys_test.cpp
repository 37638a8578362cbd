// Sealing against opening, and the key files, on literals.
#include "sysop/seal_keys.h"

#include <gtest/gtest.h>

#include "order_rules/card_seal.h"

namespace meridane {
namespace {

TEST(SealKeysTest, TheSecretKeyOpensWhatThePublicOneSealed) {
  const SealKeyPair pair = MakeSealKeyPair();
  // A second, unrelated pair, so that the failed opening further down is down to the wrong key and
  // not to a damaged text.
  const SealKeyPair other = MakeSealKeyPair();
  ASSERT_EQ(pair.publicKey.size(), kSealKeySize);
  const std::string sealed = SealCardNumber(pair.publicKey, "4111111111111111");
  // Sealing has to vary from call to call: if equal numbers sealed alike, two sealed copies would
  // show that they hold the same card.
  EXPECT_NE(sealed, SealCardNumber(pair.publicKey, "4111111111111111")) << "sealed twice alike";
  EXPECT_EQ(sealed.find("4111"), std::string::npos);
  EXPECT_EQ(OpenSealedCardNumber(pair.secretKey, sealed), "4111111111111111");
  EXPECT_EQ(OpenSealedCardNumber(other.secretKey, sealed), std::nullopt);
  // Input that cannot even be decoded gives nullopt, the same answer as a wrong key.
  EXPECT_EQ(OpenSealedCardNumber(pair.secretKey, "not base64!"), std::nullopt);
  // Key files: each kind reads back only as itself.
  const std::string text = KeyFileText(kPublicKeyKind, pair.publicKey);
  EXPECT_EQ(KeyFromFileText(text, kPublicKeyKind), pair.publicKey);
  EXPECT_EQ(KeyFromFileText(text, kSecretKeyKind), std::nullopt);
  EXPECT_EQ(KeyFromFileText(text.substr(0, text.size() - 3), kPublicKeyKind), std::nullopt);
}

}  // namespace
}  // namespace meridane
