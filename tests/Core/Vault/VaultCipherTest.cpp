/*
 * Checks the vault's key derivation and its AES-256-GCM sealing against published answers, then
 * checks that a changed or shortened box is refused. Expected values are kept as hex text and
 * turned into bytes on use. VaultCipher::seal takes the nonce from the caller, which makes its
 * output repeatable, while VaultCrypto::seal draws its own. Both give one box made of nonce,
 * ciphertext and tag in that order, and VaultCrypto::open takes such a box apart.
 */
#include "Core/Vault/VaultCipher.h"
#include "Core/Vault/VaultCrypto.h"

#include <gtest/gtest.h>

namespace {

QByteArray knownBytes(const char *digits)
{
    return QByteArray::fromHex(digits);
}

SecretBytes knownKey(const char *digits)
{
    return SecretBytes(knownBytes(digits));
}

// The expected output is 64 hex digits, or 32 bytes, and is compared with the whole derived key,
// so a key of another length fails too.
struct DerivationCase {
    const char *password;
    const char *salt;
    int rounds;
    const char *first32;
};

// RFC 7914, section 11: PBKDF2-HMAC-SHA256, the first 32 bytes of each output.
const DerivationCase derivationCases[] = {
    {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
    {"Password", "NaCl", 80000, "4ddc1f9a8753e5b38e315758593ec76038f07aaabca1c6f932638d0b67bc52f2"},
};

TEST(VaultCipherTest, derivesTheKnownAnswersOfPbkdf2HmacSha256)
{
    for (const DerivationCase &known : derivationCases) {
        const auto key = VaultCipher::derive(SecretBytes(QByteArrayView(known.password)), QByteArrayView(known.salt), known.rounds);
        ASSERT_TRUE(key) << known.password;
        EXPECT_EQ(key->view().toByteArray().toHex(), QByteArray(known.first32)) << known.password;
    }
}

// Every field but the name is hex text. The nonces are 12 bytes and the tags 16, so case 16 with
// its 60 bytes of plaintext makes a box of 12 + 60 + 16 = 88 bytes.
struct SealCase {
    const char *name;
    const char *key;
    const char *nonce;
    const char *plaintext;
    const char *aad;
    const char *ciphertext;
    const char *tag;
};

// Test cases 13, 14 and 16 of McGrew and Viega, "The Galois/Counter Mode of Operation" (AES-256).
const SealCase sealCases[] = {
    {"13", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "", "",
     "530f8afbc74536b9a963b4f1c4cb738b"},
    {"14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"16", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(VaultCipherTest, sealsAndOpensTheKnownAnswersOfAes256Gcm)
{
    for (const SealCase &known : sealCases) {
        const SecretBytes key = knownKey(known.key);
        const QByteArray box = knownBytes(known.nonce) + knownBytes(known.ciphertext) + knownBytes(known.tag);
        const auto sealed = VaultCipher::seal(key, knownBytes(known.nonce), knownBytes(known.plaintext), knownBytes(known.aad));
        ASSERT_TRUE(sealed) << known.name;
        EXPECT_EQ(sealed->toHex(), box.toHex()) << known.name;

        // Opens the box built from the published values and not the one just sealed, so a mistake
        // shared by sealing and opening cannot cancel itself out.
        const auto opened = VaultCrypto::open(key, box, knownBytes(known.aad));
        ASSERT_TRUE(opened) << known.name;
        EXPECT_EQ(opened->view().toByteArray().toHex(), QByteArray(known.plaintext)) << known.name;
    }
}

TEST(VaultCipherTest, aPlaintextSealedInPiecesGivesTheKnownAnswerOfItWhole)
{
    const SealCase &known = sealCases[2];
    const SecretBytes key = knownKey(known.key);
    const QByteArray plaintext = knownBytes(known.plaintext);
    const QByteArray box = knownBytes(known.nonce) + knownBytes(known.ciphertext) + knownBytes(known.tag);
    // Cuts inside and across the cipher's 16-byte blocks, single bytes and empty pieces among them.
    const QList<QList<qsizetype>> cutsOfCases {{}, {1}, {1, 2, 3}, {15, 16, 17}, {5, 5, 37}, {0, 16, 32, 48, 59, 60}};
    // Each list holds end positions, and the rest of the 60 bytes forms a last piece. {5, 5, 37}
    // gives pieces of 5, 0, 32 and 23 bytes; the empty list gives the whole plaintext as one
    // piece. Positions must not decrease, since sliced needs a length of zero or more.
    for (const QList<qsizetype> &cuts : cutsOfCases) {
        QList<QByteArrayView> pieces;
        qsizetype from = 0;
        for (const qsizetype cut : cuts) {
            pieces.append(QByteArrayView(plaintext).sliced(from, cut - from));
            from = cut;
        }
        pieces.append(QByteArrayView(plaintext).sliced(from));
        const auto sealed = VaultCipher::seal(key, knownBytes(known.nonce), pieces, knownBytes(known.aad));
        ASSERT_TRUE(sealed) << pieces.size() << " pieces";
        EXPECT_EQ(sealed->toHex(), box.toHex()) << pieces.size() << " pieces";
    }
}

TEST(VaultCipherTest, aBoxWithAnyByteOfItsAssociatedDataOrItselfChangedDoesNotOpen)
{
    const SealCase &known = sealCases[2];
    const SecretBytes key = knownKey(known.key);
    const QByteArray aad = knownBytes(known.aad);
    const QByteArray box = knownBytes(known.nonce) + knownBytes(known.ciphertext) + knownBytes(known.tag);
    for (qsizetype index = 0; index < aad.size(); ++index) {
        QByteArray changed = aad;
        // Flipping a bit with XOR always changes the byte, whatever its value, which writing a
        // fixed value would not ensure.
        changed[index] = char(changed[index] ^ 0x01);
        const auto opened = VaultCrypto::open(key, box, changed);
        ASSERT_FALSE(opened) << "associated-data byte " << index;
        EXPECT_EQ(opened.error().code, VaultError::Code::cipher);
    }
    // The index runs over the nonce, the ciphertext and the tag alike, so a change in any of the
    // three must be noticed.
    for (qsizetype index = 0; index < box.size(); ++index) {
        QByteArray changed = box;
        changed[index] = char(changed[index] ^ 0x80);
        EXPECT_FALSE(VaultCrypto::open(key, changed, aad)) << "box byte " << index;
    }
    // Lengths from 0 to 87 include boxes too short to hold even a nonce and a tag, which must be
    // refused without reading past their end.
    for (qsizetype length = 0; length < box.size(); ++length)
        EXPECT_FALSE(VaultCrypto::open(key, box.first(length), aad)) << "box cut to " << length;
    // A key of one byte is refused with an otherwise valid box.
    EXPECT_FALSE(VaultCrypto::open(knownKey("00"), box, aad));
}

TEST(VaultCipherTest, everySealDrawsAFreshNonce)
{
    const SecretBytes key = knownKey(sealCases[2].key);
    const auto first = VaultCrypto::seal(key, "[]", "aad");
    const auto second = VaultCrypto::seal(key, "[]", "aad");
    ASSERT_TRUE(first && second);
    // 12 bytes of nonce, 2 of plaintext and 16 of tag.
    EXPECT_EQ(first->size(), 30);
    // Key, plaintext and associated data are the same in both calls, so the nonce is what sets the
    // boxes apart. GCM loses its protection when a nonce is used twice under one key.
    EXPECT_NE(first->first(VaultCipher::nonceSize), second->first(VaultCipher::nonceSize));
    EXPECT_NE(*first, *second);
}

} // namespace
