/*
 * Tests the vault file format and its cryptography directly, without a controller. The notes are
 * sealed under one key, and that key is sealed again in a box for the password and, if there is
 * one, in another for the recovery key; hence either credential can be replaced without touching
 * the notes. Most tests copy the envelope of one shared vault, change a single thing in the copy
 * and check which error code comes back. The shared vault itself must stay unchanged, because the
 * other tests compare against it.
 */
#include "Core/Vault/VaultCipher.h"
#include "Core/Vault/VaultCrypto.h"
#include "Core/Vault/VaultJson.h"

#include "Platform/Json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

using VaultCode = VaultError::Code;

// Twelve characters of several code points and UTF-8 bytes each: "e" with a combining accent and
// a family of three joined by zero-width joiners.
const QString password = u"e\u0301"_qs.repeated(11) + u"\U0001F469\u200D\U0001F469\u200D\U0001F467"_qs;

// The three belong together: the key opens the envelope's content, and the recovery text opens its
// recovery box.
struct Vault {
    VaultEnvelope envelope;
    SecretBytes key;
    QString recovery;
};

// One vault for the whole suite: each key derivation takes a good part of a second.
const Vault &sharedVault()
{
    // Built on the first call and kept until the program ends. Callers get a const reference and
    // copy the envelope before they alter it.
    static const std::unique_ptr<Vault> vault = [] {
        auto created = VaultCrypto::create(password);
        EXPECT_TRUE(created) << (created ? "" : created.error().message.toStdString());
        // The recovery text is empty at first, because replaceRecovery() below makes it while
        // adding its box to this same envelope.
        auto made = std::make_unique<Vault>(Vault {created->envelope, created->key, {}});
        const QList<VaultNote> notes = {{QUuid::createUuid(), u"First"_qs, u"one/two \"three\"\n"_qs},
                                        {QUuid::createUuid(), u"Zweite"_qs, u"Grüße 🙂"_qs}};
        EXPECT_TRUE(VaultCrypto::update(made->envelope, notes, made->key));
        made->recovery = *VaultCrypto::replaceRecovery(made->envelope, made->key);
        return made;
    }();
    return *vault;
}

QJsonObject fieldsOf(const VaultEnvelope &envelope)
{
    return QJsonDocument::fromJson(envelope.toJson()).object();
}

// Applies one change to the parsed fields and writes them out again. QJsonObject puts its keys in
// alphabetical order, unlike toJson() of the envelope, so the cases that still decode also show
// that the order of fields does not matter.
QByteArray fileWith(const VaultEnvelope &envelope, const std::function<void(QJsonObject &)> &change)
{
    QJsonObject fields = fieldsOf(envelope);
    change(fields);
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

// The size is that of the decoded bytes. Sizes of 31, 32 and 33 bytes all take 44 Base64
// characters, so a wrong salt length shows only after decoding.
QString base64Of(qsizetype size)
{
    return QString::fromLatin1(QByteArray(size, '\x5a').toBase64());
}

TEST(VaultCryptoTest, aNewVaultHasTheFormatsFieldsAndAnEmptyListOfNotes)
{
    const auto created = VaultCrypto::create(password);
    ASSERT_TRUE(created);
    const QByteArray file = created->envelope.toJson();
    // The counts follow from the sizes: a 32-byte salt takes 43 characters and one sign of
    // padding, a 60-byte password box takes 80 and 30 bytes of content take 40. The pattern is
    // anchored at both ends, so a new vault must have no recovery field.
    const QRegularExpression shape(QStringLiteral(R"(^\{"version":1,"id":"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-)"
                                                  R"([0-9A-F]{12}","salt":"[A-Za-z0-9+/]{43}=","rounds":600000,)"
                                                  R"("passwordKey":"[A-Za-z0-9+/]{80}","content":"[A-Za-z0-9+/]{40}"\}$)"));
    EXPECT_TRUE(shape.match(QString::fromLatin1(file)).hasMatch()) << file.toStdString();
    const auto decoded = VaultCrypto::decode(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, created->envelope);
    // A box is 28 bytes longer than what it seals: a key of 32 bytes gives 60, and the empty list,
    // the two bytes [], gives 30.
    EXPECT_EQ(decoded->content.size(), 30);
    const auto notes = VaultCrypto::notes(*decoded, created->key);
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->isEmpty());
    EXPECT_EQ(VaultCrypto::keyData(created->key).size(), 32);
}

// Either credential leads to the same key. The recovery key is accepted in either letter case,
// with or without dashes, and with white space around or inside it.
TEST(VaultCryptoTest, thePasswordAndTheRecoveryKeyInAnyTypedFormUnlockTheSameNotes)
{
    const Vault &vault = sharedVault();
    // Going through the JSON means that the unlocks below work on what a file would hold, not on
    // the envelope as it was made.
    const auto decoded = VaultCrypto::decode(vault.envelope.toJson());
    ASSERT_TRUE(decoded);
    const auto withPassword = VaultCrypto::unlock(*decoded, password, false);
    ASSERT_TRUE(withPassword) << withPassword.error().message.toStdString();
    EXPECT_EQ(*withPassword, vault.key);
    const auto notes = VaultCrypto::notes(*decoded, *withPassword);
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 2);
    EXPECT_EQ(notes->at(1).text, u"Grüße 🙂"_qs);

    EXPECT_TRUE(QRegularExpression(u"^([0-9A-F]{8}-){7}[0-9A-F]{8}$"_qs).match(vault.recovery).hasMatch()) << vault.recovery.toStdString();
    QString wrapped = vault.recovery.toLower().remove(u'-');
    // Breaks the 64 digits in the middle, as happens when a long key is pasted from wrapped text.
    wrapped.insert(32, u"\r\n  \t");
    for (const QString &typed : QStringList {vault.recovery, vault.recovery.toLower(), QString(vault.recovery).remove(u'-'), wrapped,
                                 u"  "_qs + vault.recovery + u"\n"_qs}) {
        const auto key = VaultCrypto::unlock(*decoded, typed, true);
        ASSERT_TRUE(key) << typed.toStdString();
        EXPECT_EQ(*key, vault.key);
    }
}

// Each refusal gives the same error, so the answer does not tell a malformed credential from a
// wrong one.
TEST(VaultCryptoTest, wrongOrMalformedCredentialsAreRefusedAlike)
{
    const Vault &vault = sharedVault();
    const QString digits = QString(vault.recovery).remove(u'-');
    QString otherKey = digits;
    // Swapping the first digit for 0 or 1 always gives a different key that is still 64 valid
    // digits, so it is refused for its value and not for its form.
    otherKey[0] = otherKey[0] == u'0' ? u'1' : u'0';
    const struct {
        const char *what;
        QString credential;
        bool recovery;
    } cases[] = {
        {"a wrong password", password + u"x"_qs, false},
        {"a password over 4,096 bytes", QString(4097, u'a'), false},
        {"another recovery key", otherKey, true},
        {"63 digits", digits.chopped(1), true},
        {"65 digits", digits + u"0"_qs, true},
        {"a letter beyond F", u"G"_qs + digits.sliced(1), true},
        {"the password as a recovery key", password, true},
    };
    for (const auto &refused : cases) {
        const auto key = VaultCrypto::unlock(vault.envelope, refused.credential, refused.recovery);
        ASSERT_FALSE(key) << refused.what;
        EXPECT_EQ(key.error(), VaultError::of(VaultCode::credential)) << refused.what;
    }
    // A vault without a recovery box answers as it would to a wrong key, and does not reveal that
    // there is none.
    VaultEnvelope withoutRecovery = vault.envelope;
    withoutRecovery.recoveryKey.reset();
    EXPECT_EQ(VaultCrypto::unlock(withoutRecovery, vault.recovery, true).error().code, VaultCode::credential);
}

TEST(VaultCryptoTest, aChangedByteAnywhereInAKeyBoxIsAWrongCredential)
{
    const Vault &vault = sharedVault();
    ASSERT_TRUE(vault.envelope.recoveryKey);
    // The recovery box can go through a whole unlock for each byte, because a recovery key is used
    // without the slow derivation a password needs.
    for (qsizetype index = 0; index < VaultCrypto::keyBoxSize; ++index) {
        VaultEnvelope changed = vault.envelope;
        (*changed.recoveryKey)[index] = char((*changed.recoveryKey)[index] ^ 0x04);
        const auto key = VaultCrypto::unlock(changed, vault.recovery, true);
        ASSERT_FALSE(key) << "recovery box byte " << index;
        EXPECT_EQ(key.error().code, VaultCode::credential);
    }
    // The password box the same way, opened under the derived key so that it is derived once.
    const auto wrapping = VaultCrypto::passwordKey(password, vault.envelope.salt, vault.envelope.rounds);
    ASSERT_TRUE(wrapping);
    const QByteArray aad = VaultCrypto::aad(vault.envelope.id, u"password");
    // Opening the untouched box first proves that the key and the bound data are right, so the
    // failures in the loop can only come from the changed byte.
    ASSERT_TRUE(VaultCrypto::open(*wrapping, vault.envelope.passwordKey, aad));
    for (qsizetype index = 0; index < VaultCrypto::keyBoxSize; ++index) {
        QByteArray changed = vault.envelope.passwordKey;
        changed[index] = char(changed[index] ^ 0x04);
        EXPECT_FALSE(VaultCrypto::open(*wrapping, changed, aad)) << "password box byte " << index;
    }
    // One change just after the nonce goes through the whole unlock, to show that a password box
    // that fails to open is reported as a wrong credential.
    VaultEnvelope changedBox = vault.envelope;
    changedBox.passwordKey[VaultCipher::nonceSize] = char(changedBox.passwordKey[VaultCipher::nonceSize] ^ 0x01);
    EXPECT_EQ(VaultCrypto::unlock(changedBox, password, false).error().code, VaultCode::credential);
    VaultEnvelope changedSalt = vault.envelope;
    // The box is intact here, but another salt derives another key, which does not open it.
    changedSalt.salt[0] = char(changedSalt.salt[0] ^ 0x01);
    EXPECT_EQ(VaultCrypto::unlock(changedSalt, password, false).error().code, VaultCode::credential);
}

// Each box is sealed together with the vault's id and the name of its slot, so it does not open in
// another vault or in another place of the same one.
TEST(VaultCryptoTest, boxesAreBoundToTheirVaultAndSlot)
{
    const Vault &vault = sharedVault();
    VaultEnvelope otherVault = vault.envelope;
    otherVault.id = QUuid::createUuid();
    EXPECT_EQ(VaultCrypto::unlock(otherVault, vault.recovery, true).error().code, VaultCode::credential);
    // The key is the right one here, so the failure is reported as the cipher's and not as a wrong
    // credential.
    EXPECT_EQ(VaultCrypto::notes(otherVault, vault.key).error().code, VaultCode::cipher);
    const auto recoveryKey = VaultCrypto::recoveryBytes(vault.recovery);
    ASSERT_TRUE(recoveryKey);
    // The first call shows that the key opens this box under its own slot name; the next differs
    // only in that name and must fail.
    EXPECT_TRUE(VaultCrypto::open(*recoveryKey, *vault.envelope.recoveryKey, VaultCrypto::aad(vault.envelope.id, u"recovery")));
    EXPECT_FALSE(VaultCrypto::open(*recoveryKey, *vault.envelope.recoveryKey, VaultCrypto::aad(vault.envelope.id, u"password")));
    EXPECT_FALSE(VaultCrypto::open(vault.key, vault.envelope.content, VaultCrypto::aad(vault.envelope.id, u"recovery")));
    // Fixes the bound text exactly: the id is in upper case without braces, between the prefix and
    // the slot name. Any change here would make existing vaults unreadable.
    EXPECT_EQ(VaultCrypto::aad(QUuid(u"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"_qs), u"content"),
              QByteArray("HalvenorVault-1:0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0:content"));
}

TEST(VaultCryptoTest, aDamagedContentBoxIsTheCiphersErrorNotAWrongCredential)
{
    const Vault &vault = sharedVault();
    for (qsizetype index = 0; index < vault.envelope.content.size(); ++index) {
        VaultEnvelope changed = vault.envelope;
        changed.content[index] = char(changed.content[index] ^ 0x10);
        const auto notes = VaultCrypto::notes(changed, vault.key);
        ASSERT_FALSE(notes) << "content byte " << index;
        EXPECT_EQ(notes.error().code, VaultCode::cipher);
    }
    // The recovery key opens its own box here, yet the unlock still fails with the cipher's error,
    // so unlocking opens the content as well and does not stop at the key.
    VaultEnvelope changed = vault.envelope;
    changed.content.back() = char(changed.content.back() ^ 0x10);
    EXPECT_EQ(VaultCrypto::unlock(changed, vault.recovery, true).error().code, VaultCode::cipher);
}

// These payloads are sealed with the right key and bound data, so the cipher accepts them and the
// refusal comes from reading what is inside.
TEST(VaultCryptoTest, contentThatOpensButIsNoListOfDistinctNotesIsRefused)
{
    const Vault &vault = sharedVault();
    const QString id = VaultJson::uuidText(QUuid::createUuid());
    // The first payload has the same id twice, once in each letter case, which counts as a
    // duplicate. The last is only spaces, and its error is about size and not about form, so the
    // size is checked before the list is parsed.
    const struct {
        QByteArray payload;
        VaultCode code;
    } cases[] = {
        {"[{\"id\":\"" + id.toLatin1() + "\",\"title\":\"a\",\"text\":\"\"},{\"id\":\"" + id.toLower().toLatin1()
             + "\",\"title\":\"b\",\"text\":\"\"}]",
         VaultCode::invalid},
        {"{}", VaultCode::badData},
        {"[{\"id\":\"" + id.toLatin1() + "\",\"title\":\"a\"}]", VaultCode::missingData},
        {"[{\"id\":\"" + id.toLatin1() + "\",\"title\":1,\"text\":\"\"}]", VaultCode::badData},
        {"[{\"id\":\"not-a-uuid\",\"title\":\"a\",\"text\":\"\"}]", VaultCode::badData},
        {QByteArray(VaultCrypto::largestPayload + 1, ' '), VaultCode::tooLarge},
    };
    for (const auto &payload : cases) {
        VaultEnvelope envelope = vault.envelope;
        envelope.content = *VaultCrypto::seal(vault.key, payload.payload, VaultCrypto::aad(envelope.id, u"content"));
        const auto unlocked = VaultCrypto::unlock(envelope, vault.recovery, true);
        ASSERT_FALSE(unlocked) << payload.payload.left(80).toStdString();
        EXPECT_EQ(unlocked.error().code, payload.code) << payload.payload.left(80).toStdString();
    }
}

TEST(VaultCryptoTest, notesOverFiveMebibytesAreRefusedAndTheEnvelopeKeepsItsContent)
{
    const Vault &vault = sharedVault();
    // The encoded list's own bytes: brackets, keys, quotes and the id.
    const qsizetype overhead = VaultNote::encodeList({{QUuid(), QString(), QString()}}).size();
    // Tries exactly the limit and one byte more. Each x takes one byte in the JSON, so a text of
    // size - overhead characters brings the encoded list to the wanted size.
    for (const qsizetype size : {VaultCrypto::largestPayload, VaultCrypto::largestPayload + 1}) {
        const QList<VaultNote> notes = {{QUuid::createUuid(), QString(), QString(size - overhead, u'x')}};
        ASSERT_EQ(VaultNote::encodeList(notes).size(), size);
        VaultEnvelope envelope = vault.envelope;
        const auto updated = VaultCrypto::update(envelope, notes, vault.key);
        if (size == VaultCrypto::largestPayload) {
            ASSERT_TRUE(updated);
            EXPECT_EQ(VaultCrypto::notes(envelope, vault.key), notes);
            continue;
        }
        ASSERT_FALSE(updated);
        EXPECT_EQ(updated.error(), VaultError::of(VaultCode::tooLarge));
        // The refused update must leave the whole envelope as it was, with the earlier notes still
        // in it.
        EXPECT_EQ(envelope, vault.envelope);
    }
}

TEST(VaultCryptoTest, newPasswordsAreCountedInCharactersAndBoundedInBytes)
{
    const Vault &vault = sharedVault();
    // Cutting 8 UTF-16 units removes the family, which is one character, and leaves 11 characters
    // in 22 units. At the other end, 2,049 letters of two bytes each make 4,098 bytes, over the
    // limit of 4,096.
    const struct {
        QString password;
        VaultError error;
    } cases[] = {
        {password.first(password.size() - 8), VaultError::of(VaultCode::password)},
        {u"elevenchars"_qs, VaultError::of(VaultCode::password)},
        {QString(4097, u'a'), VaultError {VaultCode::passwordTooLong, u"Use a vault password of at most 4,096 bytes."_qs}},
        {QString(2049, u'é'), VaultError::of(VaultCode::passwordTooLong)},
    };
    for (const auto &refused : cases) {
        EXPECT_EQ(VaultCrypto::create(refused.password).error(), refused.error) << refused.password.left(20).toStdString();
        VaultEnvelope envelope = vault.envelope;
        // A change of password obeys the same rules as a new vault, and a refused one leaves the
        // envelope untouched.
        EXPECT_EQ(VaultCrypto::changePassword(envelope, vault.key, refused.password).error(), refused.error);
        EXPECT_EQ(envelope, vault.envelope);
    }
    // The password has 30 UTF-16 units but 12 characters as a reader sees them: eleven accented
    // letters and one family.
    EXPECT_EQ(VaultCrypto::characterCount(password), 12);
}

TEST(VaultCryptoTest, aChangedPasswordKeepsContentAndRecoveryAndRetiresTheOldOne)
{
    const Vault &vault = sharedVault();
    VaultEnvelope envelope = vault.envelope;
    // Raised so that the return to 600,000 can be seen. That the old password box was made with
    // another count does not matter, because changePassword() is given the vault's key and not the
    // old password.
    envelope.rounds = 700'000;
    const QString newPassword = u"a new password, long enough"_qs;
    ASSERT_TRUE(VaultCrypto::changePassword(envelope, vault.key, newPassword));
    EXPECT_EQ(envelope.rounds, 600'000u);
    EXPECT_NE(envelope.salt, vault.envelope.salt);
    // The content is not sealed again, as the key that opens it stays the same.
    EXPECT_EQ(envelope.content, vault.envelope.content);
    EXPECT_EQ(envelope.recoveryKey, vault.envelope.recoveryKey);
    EXPECT_EQ(envelope.id, vault.envelope.id);
    EXPECT_EQ(VaultCrypto::unlock(envelope, newPassword, false), vault.key);
    EXPECT_EQ(VaultCrypto::unlock(envelope, password, false).error().code, VaultCode::credential);
    EXPECT_EQ(VaultCrypto::unlock(envelope, vault.recovery, true), vault.key);
}

// There is one recovery box, and a new key replaces it. The password's box keeps its bytes, so the
// password goes on working.
TEST(VaultCryptoTest, aNewRecoveryKeyRetiresThePreviousOne)
{
    const Vault &vault = sharedVault();
    VaultEnvelope envelope = vault.envelope;
    const auto replaced = VaultCrypto::replaceRecovery(envelope, vault.key);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->size(), 71);
    EXPECT_NE(*replaced, vault.recovery);
    EXPECT_EQ(VaultCrypto::unlock(envelope, vault.recovery, true).error().code, VaultCode::credential);
    EXPECT_EQ(VaultCrypto::unlock(envelope, *replaced, true), vault.key);
    EXPECT_EQ(envelope.passwordKey, vault.envelope.passwordKey);
}

TEST(VaultCryptoTest, theHighestRoundCountIsAcceptedAndUsed)
{
    const Vault &vault = sharedVault();
    VaultEnvelope envelope = vault.envelope;
    envelope.rounds = VaultCrypto::mostRounds;
    // The box is sealed by hand, since changePassword() would set the count back to 600,000. The
    // unlock then succeeds only if it derives with the count stored in the envelope.
    const auto wrapping = VaultCipher::derive(SecretBytes::utf8(password), envelope.salt, int(envelope.rounds));
    ASSERT_TRUE(wrapping);
    envelope.passwordKey = *VaultCrypto::seal(*wrapping, vault.key.view(), VaultCrypto::aad(envelope.id, u"password"));
    const auto decoded = VaultCrypto::decode(envelope.toJson());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(VaultCrypto::unlock(*decoded, password, false), vault.key);
}

TEST(VaultCryptoTest, decodingAppliesTheFormatsRulesInOrder)
{
    const VaultEnvelope &envelope = sharedVault().envelope;
    using Change = std::function<void(QJsonObject &)>;
    // A case without a code must decode. Otherwise missingData stands for a field that is absent
    // or null, badData for one of the wrong type or form, and invalid for a readable value outside
    // the rules. Rounds show the difference: 599,999 is invalid, while -1 and 2^32 do not fit an
    // unsigned 32-bit number and are bad data.
    const struct {
        const char *what;
        Change change;
        std::optional<VaultCode> code;
    } cases[] = {
        {"as written", [](QJsonObject &) {}, std::nullopt},
        {"version 2", [](QJsonObject &fields) { fields[u"version"] = 2; }, VaultCode::invalid},
        {"version 1.0", [](QJsonObject &fields) { fields[u"version"] = 1.0; }, std::nullopt},
        {"version \"1\"", [](QJsonObject &fields) { fields[u"version"] = u"1"_qs; }, VaultCode::badData},
        {"no version", [](QJsonObject &fields) { fields.remove(u"version"); }, VaultCode::missingData},
        {"a null id", [](QJsonObject &fields) { fields[u"id"] = QJsonValue::Null; }, VaultCode::missingData},
        {"a braced id", [](QJsonObject &fields) { fields[u"id"] = QString(u"{"_qs + fields[u"id"].toString() + u"}"_qs); }, VaultCode::badData},
        {"a lower-case id", [](QJsonObject &fields) { fields[u"id"] = fields[u"id"].toString().toLower(); }, std::nullopt},
        {"a 31-byte salt", [](QJsonObject &fields) { fields[u"salt"] = base64Of(31); }, VaultCode::invalid},
        {"a 33-byte salt", [](QJsonObject &fields) { fields[u"salt"] = base64Of(33); }, VaultCode::invalid},
        {"an unpadded salt", [](QJsonObject &fields) { fields[u"salt"] = fields[u"salt"].toString().chopped(1); }, VaultCode::badData},
        {"a salt with a line break", [](QJsonObject &fields) { fields[u"salt"] = fields[u"salt"].toString().insert(8, u'\n'); }, VaultCode::badData},
        {"rounds 599,999", [](QJsonObject &fields) { fields[u"rounds"] = 599'999; }, VaultCode::invalid},
        {"rounds 2,000,001", [](QJsonObject &fields) { fields[u"rounds"] = 2'000'001; }, VaultCode::invalid},
        {"rounds 600,000.5", [](QJsonObject &fields) { fields[u"rounds"] = 600'000.5; }, VaultCode::badData},
        {"rounds −1", [](QJsonObject &fields) { fields[u"rounds"] = -1; }, VaultCode::badData},
        {"rounds 2^32", [](QJsonObject &fields) { fields[u"rounds"] = 4'294'967'296.0; }, VaultCode::badData},
        {"a 59-byte password box", [](QJsonObject &fields) { fields[u"passwordKey"] = base64Of(59); }, VaultCode::invalid},
        {"a 61-byte password box", [](QJsonObject &fields) { fields[u"passwordKey"] = base64Of(61); }, VaultCode::invalid},
        {"a 59-byte recovery box", [](QJsonObject &fields) { fields[u"recoveryKey"] = base64Of(59); }, VaultCode::invalid},
        {"a null recovery box", [](QJsonObject &fields) { fields[u"recoveryKey"] = QJsonValue::Null; }, std::nullopt},
        {"a recovery box of 1", [](QJsonObject &fields) { fields[u"recoveryKey"] = 1; }, VaultCode::badData},
        {"a 27-byte content box", [](QJsonObject &fields) { fields[u"content"] = base64Of(27); }, VaultCode::invalid},
        {"content not Base64", [](QJsonObject &fields) { fields[u"content"] = u"****"_qs; }, VaultCode::badData},
        {"padding inside the content", [](QJsonObject &fields) { fields[u"content"] = QString(u"AA=="_qs + fields[u"content"].toString()); }, VaultCode::badData},
        {"no content", [](QJsonObject &fields) { fields.remove(u"content"); }, VaultCode::missingData},
        {"an unknown key", [](QJsonObject &fields) { fields[u"comment"] = u"kept by a newer version"_qs; }, std::nullopt},
    };
    for (const auto &file : cases) {
        const auto decoded = VaultCrypto::decode(fileWith(envelope, file.change));
        if (!file.code) {
            // The text after the check is evaluated only when it fails, so error() is not asked of
            // a vault that decoded.
            EXPECT_TRUE(decoded) << file.what << ": " << decoded.error().message.toStdString();
            continue;
        }
        ASSERT_FALSE(decoded) << file.what;
        EXPECT_EQ(decoded.error(), VaultError::of(*file.code)) << file.what;
    }
    QByteArray slashes = envelope.toJson();
    // JSON allows a slash to be written with a backslash before it, and Base64 text may contain
    // slashes, so both spellings must decode to the same envelope.
    slashes.replace("/", "\\/");
    EXPECT_EQ(VaultCrypto::decode(slashes), envelope);
    // An array in place of the object is a wrong format, while an empty object has the right form
    // and lacks its fields.
    EXPECT_EQ(VaultCrypto::decode("[]").error().message, u"The data couldn’t be read because it isn’t in the correct format."_qs);
    EXPECT_EQ(VaultCrypto::decode("{}").error().message, u"The data couldn’t be read because it is missing."_qs);
}

TEST(VaultCryptoTest, everyTruncationOfAVaultFileFailsToDecode)
{
    const QByteArray file = sharedVault().envelope.toJson();
    // The file is one object closed by its last byte, so each shorter piece, the empty one
    // included, is unfinished JSON. For that reason missingData is not among the accepted codes.
    for (qsizetype length = 0; length < file.size(); ++length) {
        const auto decoded = VaultCrypto::decode(file.first(length));
        ASSERT_FALSE(decoded) << "cut to " << length;
        EXPECT_TRUE(decoded.error().code == VaultCode::badData || decoded.error().code == VaultCode::invalid) << "cut to " << length;
    }
}

TEST(VaultCryptoTest, filesOverEightMebibytesAreRefusedBeforeParsing)
{
    QByteArray file = sharedVault().envelope.toJson();
    // Spaces after the object are valid JSON, so the file can be filled to exactly the limit and
    // must still open.
    file += QByteArray(VaultCrypto::largestFile - file.size(), ' ');
    EXPECT_TRUE(VaultCrypto::decode(file));
    // A run of x is not JSON either, so getting the message about size shows that the length is
    // checked before any parsing.
    const auto over = VaultCrypto::decode(QByteArray(VaultCrypto::largestFile + 1, 'x'));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, u"This vault file is larger than the 8 MiB this version can open."_qs);
}

} // namespace
