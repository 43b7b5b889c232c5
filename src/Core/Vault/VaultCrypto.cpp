/*
 * Seals and opens the note list and the keys around it. A random content key encrypts the notes,
 * and that key is itself sealed under a key derived from the password and, if there is one, under
 * a recovery key. Changing either credential therefore replaces one small box and leaves the notes
 * alone. Through aad() each box is bound to the vault's id and to its purpose, so a box moved to
 * another vault or another slot does not open. Functions that change an envelope do so only after
 * every step that can fail has succeeded.
 */
#include "Core/Vault/VaultCrypto.h"

#include "Core/Vault/VaultCipher.h"
#include "Core/Vault/VaultJson.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace VaultCrypto {

namespace {

using Code = VaultError::Code;

// These words are part of what each stored box is authenticated with, so changing one would stop
// existing vaults from opening.
constexpr QStringView passwordPurpose = u"password";
constexpr QStringView recoveryPurpose = u"recovery";
constexpr QStringView contentPurpose = u"content";

std::unexpected<VaultError> failure(Code code)
{
    return std::unexpected(VaultError::of(code));
}

// Whether a new password is one a vault may take: long enough to a person's eye, and short
// enough in bytes for the key derivation's bound.
std::expected<void, VaultError> newPasswordAllowed(const QString &password)
{
    if (characterCount(password) < shortestPassword)
        return failure(Code::password);
    // Counted in UTF-8 bytes, unlike the test above: “€” is one character there and three bytes
    // here.
    if (SecretBytes::utf8(password).size() > longestPassword)
        return failure(Code::passwordTooLong);
    return {};
}

// The content key sealed under the password key of `password` over `salt`.
std::expected<QByteArray, VaultError> passwordBox(const QUuid &id, const SecretBytes &key, const QString &password,
                                                  const SecretBytes &salt)
{
    // Derives with newRounds, so a caller has to store newRounds and this same salt beside the
    // box, or the password will not open it.
    const std::expected<SecretBytes, VaultError> wrapping = passwordKey(password, salt.view(), newRounds);
    if (!wrapping)
        return std::unexpected(wrapping.error());
    return seal(*wrapping, key.view(), aad(id, passwordPurpose));
}

// The content key inside a key box, or `credential` whatever went wrong.
std::expected<SecretBytes, VaultError> openKeyBox(const SecretBytes &wrapping, const QByteArray &box, const QUuid &id,
                                                  QStringView purpose)
{
    // A box that opens but holds something of another length is no content key, and is refused
    // like a wrong credential.
    std::expected<SecretBytes, VaultError> key = open(wrapping, box, aad(id, purpose));
    if (!key || key->size() != VaultCipher::keySize)
        return failure(Code::credential);
    return key;
}

// Ids must be unique within a list: VaultController::edit() changes the first note with an id,
// while deleteNote() removes every note that has it.
bool hasDuplicateIds(const QList<VaultNote> &notes)
{
    QSet<QUuid> seen;
    seen.reserve(notes.size());
    for (const VaultNote &note : notes) {
        if (seen.contains(note.id))
            return true;
        seen.insert(note.id);
    }
    return false;
}

// A box of the pieces' plaintext under a fresh random nonce.
std::expected<QByteArray, VaultError> sealPieces(const SecretBytes &key, std::span<const QByteArrayView> pieces,
                                                 QByteArrayView aad)
{
    // The same content key seals the notes again at every save, so the nonce has to differ each
    // time.
    const std::expected<SecretBytes, VaultError> nonce = VaultCipher::random(VaultCipher::nonceSize);
    if (!nonce)
        return std::unexpected(nonce.error());
    return VaultCipher::seal(key, nonce->view(), pieces, aad);
}

// Knows capital letters only, so recoveryBytes() converts to upper case first. 'C' gives 67 - 65 +
// 10 = 12, and anything that is no digit gives -1.
int hexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

} // namespace

// Counts what a reader sees as characters, not UTF-16 units. For “e”, a combining accent and “x”,
// the boundaries fall at 2 and 3 and then -1 ends the loop, which gives 2. Empty text gives 0.
qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

std::expected<SecretBytes, VaultError> random(qsizetype count)
{
    return VaultCipher::random(count);
}

QByteArray aad(const QUuid &id, QStringView purpose)
{
    // The label and the id's text form go in exactly as spelt, so even a change of letter case
    // would stop stored boxes from opening.
    return QByteArray(aadLabel) + VaultJson::uuidText(id).toUtf8() + ':' + purpose.toUtf8();
}

QByteArrayView keyData(const SecretBytes &key)
{
    return key.view();
}

std::expected<QByteArray, VaultError> seal(const SecretBytes &key, QByteArrayView plaintext, QByteArrayView aad)
{
    return sealPieces(key, std::span(&plaintext, 1), aad);
}

std::expected<SecretBytes, VaultError> open(const SecretBytes &key, QByteArrayView box, QByteArrayView aad)
{
    return VaultCipher::open(key, box, aad);
}

std::expected<SecretBytes, VaultError> passwordKey(const QString &password, QByteArrayView salt, quint32 rounds)
{
    // On unlock the salt and rounds come from the vault file. The upper bound limits how long a
    // derivation can run, and the lower one how cheap guessing may become.
    if (salt.size() != saltSize || rounds < leastRounds || rounds > mostRounds)
        return failure(Code::invalid);
    const SecretBytes bytes = SecretBytes::utf8(password);
    // Reported as invalid here; a new password of this length was already refused as
    // passwordTooLong, and unlock() turns any failure here into credential.
    if (bytes.size() > longestPassword)
        return failure(Code::invalid);
    return VaultCipher::derive(bytes, salt, int(rounds));
}

std::expected<Created, VaultError> create(const QString &password)
{
    if (const auto allowed = newPasswordAllowed(password); !allowed)
        return std::unexpected(allowed.error());
    // Random and not derived from the password, which is what lets the password change later
    // without sealing the notes again.
    std::expected<SecretBytes, VaultError> key = random(VaultCipher::keySize);
    if (!key)
        return std::unexpected(key.error());
    const QUuid id = QUuid::createUuid();
    const std::expected<SecretBytes, VaultError> salt = random(saltSize);
    if (!salt)
        return std::unexpected(salt.error());
    const std::expected<QByteArray, VaultError> keyBox = passwordBox(id, *key, password, *salt);
    if (!keyBox)
        return std::unexpected(keyBox.error());
    // An empty list is sealed like any other, so notes() reads a new vault by the same path as a
    // full one.
    const std::expected<QByteArray, VaultError> content = seal(*key, "[]", aad(id, contentPurpose));
    if (!content)
        return std::unexpected(content.error());
    // There is no recovery box yet; replaceRecovery() adds one.
    VaultEnvelope envelope {formatVersion, id, salt->view().toByteArray(), newRounds, *keyBox, std::nullopt, *content};
    return Created {std::move(envelope), *std::move(key)};
}

std::expected<VaultEnvelope, VaultError> decode(const QByteArray &bytes)
{
    if (bytes.size() > largestFile)
        return failure(Code::fileTooLarge);
    std::expected<VaultEnvelope, VaultError> envelope = VaultEnvelope::fromJson(bytes);
    if (!envelope)
        return envelope;
    // Checks only shape: version, sizes and the range of rounds. The recovery box may be absent,
    // but has to be of exact size when present. Whether the boxes open is found out by unlock().
    const bool keeps = envelope->version == formatVersion && envelope->salt.size() == saltSize
                       && envelope->rounds >= leastRounds && envelope->rounds <= mostRounds
                       && envelope->passwordKey.size() == keyBoxSize
                       && envelope->content.size() >= VaultCipher::boxOverhead
                       && (!envelope->recoveryKey || envelope->recoveryKey->size() == keyBoxSize);
    if (!keeps)
        return failure(Code::invalid);
    return envelope;
}

std::expected<SecretBytes, VaultError> unlock(const VaultEnvelope &envelope, const QString &credential, bool recovery)
{
    std::expected<SecretBytes, VaultError> key = failure(Code::credential);
    if (recovery) {
        const std::optional<SecretBytes> bytes = recoveryBytes(credential);
        // Mistyped recovery text and a vault with no recovery key give the same error as a wrong
        // key.
        if (!bytes || !envelope.recoveryKey)
            return failure(Code::credential);
        key = openKeyBox(*bytes, *envelope.recoveryKey, envelope.id, recoveryPurpose);
    } else {
        const std::expected<SecretBytes, VaultError> wrapping = passwordKey(credential, envelope.salt, envelope.rounds);
        if (!wrapping)
            return failure(Code::credential);
        key = openKeyBox(*wrapping, envelope.passwordKey, envelope.id, passwordPurpose);
    }
    if (!key)
        return key;
    // Opening the key box is not enough: the notes must decrypt and decode too. Their error is
    // passed on as it is, so damaged content is not reported as a wrong password.
    if (const auto readable = notes(envelope, *key); !readable)
        return std::unexpected(readable.error());
    return key;
}

std::expected<QList<VaultNote>, VaultError> notes(const VaultEnvelope &envelope, const SecretBytes &key)
{
    const std::expected<SecretBytes, VaultError> payload = open(key, envelope.content, aad(envelope.id, contentPurpose));
    if (!payload)
        return std::unexpected(payload.error());
    if (payload->size() > largestPayload)
        return failure(Code::tooLarge);
    std::expected<QList<VaultNote>, VaultError> list = VaultNote::decodeList(payload->view());
    if (list && hasDuplicateIds(*list))
        return failure(Code::invalid);
    return list;
}

std::expected<void, VaultError> update(VaultEnvelope &envelope, const QList<VaultNote> &notes, const SecretBytes &key)
{
    QByteArray payload = VaultNote::encodeList(notes);
    const QByteArrayView whole(payload);
    const std::expected<void, VaultError> updated = updateEncoded(envelope, std::span(&whole, 1), key);
    // The encoded notes are plaintext, so they are wiped whether or not sealing worked; the view
    // over them is not used after this.
    wipeBytes(payload);
    return updated;
}

std::expected<void, VaultError> updateEncoded(VaultEnvelope &envelope, std::span<const QByteArrayView> payload,
                                              const SecretBytes &key)
{
    // Measured over all pieces together and before sealing. notes() refuses a payload above the
    // same limit, so a larger one could be written but never read back.
    if (VaultCipher::joinedSize(payload) > largestPayload)
        return failure(Code::tooLarge);
    std::expected<QByteArray, VaultError> content = sealPieces(key, payload, aad(envelope.id, contentPurpose));
    if (!content)
        return std::unexpected(content.error());
    envelope.content = *std::move(content);
    return {};
}

std::expected<void, VaultError> changePassword(VaultEnvelope &envelope, const SecretBytes &key, const QString &password)
{
    if (const auto allowed = newPasswordAllowed(password); !allowed)
        return allowed;
    const std::expected<SecretBytes, VaultError> salt = random(saltSize);
    if (!salt)
        return std::unexpected(salt.error());
    std::expected<QByteArray, VaultError> keyBox = passwordBox(envelope.id, key, password, *salt);
    if (!keyBox)
        return std::unexpected(keyBox.error());
    // Salt, rounds and box belong together; a new box beside the old salt would open for no
    // password.
    envelope.salt = salt->view().toByteArray();
    envelope.rounds = newRounds;
    envelope.passwordKey = *std::move(keyBox);
    return {};
}

std::expected<QString, VaultError> replaceRecovery(VaultEnvelope &envelope, const SecretBytes &key)
{
    const std::expected<SecretBytes, VaultError> bytes = random(VaultCipher::keySize);
    if (!bytes)
        return std::unexpected(bytes.error());
    // The recovery bytes serve as the sealing key directly. They are random and of full key
    // length, so unlike a password they need no derivation.
    std::expected<QByteArray, VaultError> keyBox = seal(*bytes, key.view(), aad(envelope.id, recoveryPurpose));
    if (!keyBox)
        return std::unexpected(keyBox.error());
    envelope.recoveryKey = *std::move(keyBox);
    // This is the moment to show the text: the envelope keeps only the content key sealed under
    // these bytes, not the bytes themselves.
    return recoveryText(*bytes);
}

QString recoveryText(const SecretBytes &bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QString text;
    // Two digits a byte and a dash for every four bytes, which is one dash more than is used: 8
    // bytes reserve 18 places and fill 17.
    text.reserve(bytes.size() * 2 + bytes.size() / 4);
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        // Puts a dash between groups of four bytes and none at the front, as in 01234567-89ABCDEF.
        if (index > 0 && index % 4 == 0)
            text += u'-';
        text += QLatin1Char(digits[bytes.data()[index] >> 4]);
        text += QLatin1Char(digits[bytes.data()[index] & 0xf]);
    }
    return text;
}

// Reads back what recoveryText() wrote, allowing for retyping: spaces, line ends and dashes may
// stand anywhere, and small letters count as capitals. Any other character, or a digit too many or
// too few, gives nullopt.
std::optional<SecretBytes> recoveryBytes(const QString &text)
{
    constexpr qsizetype digitCount = VaultCipher::keySize * 2;
    // Held as SecretBytes because the digits are worth as much as the key they spell.
    SecretBytes digits(digitCount);
    qsizetype count = 0;
    for (const QChar character : text) {
        if (character.isSpace() || character == u'-')
            continue;
        const char16_t upper = character.toUpper().unicode();
        // The count is tested before the write below, which keeps it inside the buffer. The 0x7f
        // test has to precede the cast to char, or U+0141 would be cut down to 0x41 and pass as
        // 'A'.
        if (count == digitCount || upper > 0x7f || hexValue(char(upper)) < 0)
            return std::nullopt;
        digits.data()[count++] = static_cast<unsigned char>(upper);
    }
    if (count != digitCount)
        return std::nullopt;
    SecretBytes bytes(VaultCipher::keySize);
    // Joins two digits into a byte, the high half first: '3' and 'C' give 3 << 4 | 12 = 60, or
    // 0x3C. hexValue() cannot return -1 here, since each digit was checked on its way in.
    for (qsizetype index = 0; index < bytes.size(); ++index)
        bytes.data()[index] = static_cast<unsigned char>(hexValue(char(digits.data()[2 * index])) << 4
                                                         | hexValue(char(digits.data()[2 * index + 1])));
    return bytes;
}

} // namespace VaultCrypto
