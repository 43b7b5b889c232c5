/*
 * Reads minisign keys and signature files and checks both signatures a file carries. complaint()
 * parses the key, then the signature text, then compares algorithm and key id before any
 * cryptography is done. The first signature must cover the archive's digest, the second the first
 * signature together with the trusted comment. Every failure, a missing library included, ends in
 * a refusal text; no text means that both signatures held.
 */
#include "Core/Updates/MinisignSignature.h"

#include "Platform/CryptoLibrary.h"

#include <QList>

#include <memory>

namespace MinisignSignature {

namespace {

constexpr qsizetype keyIdLength = 8;
constexpr qsizetype keyLength = 32;
constexpr qsizetype signatureLength = 64;

struct PublicKey {
    QByteArray keyId;
    QByteArray key;
};

struct Signature {
    QByteArray algorithm;
    QByteArray keyId;
    QByteArray signature;
    QByteArray trustedComment;
    QByteArray globalSignature;
};

std::optional<QByteArray> base64(const QByteArray &text, qsizetype length)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != length)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<PublicKey> publicKey(const QString &text)
{
    // Splitting gives at least one piece even for empty text, so constLast() is valid; the empty
    // piece then fails the length check.
    QList<QByteArray> lines = text.toUtf8().trimmed().split('\n');
    const std::optional<QByteArray> bytes = base64(lines.constLast(), 2 + keyIdLength + keyLength);
    if (!bytes || !bytes->startsWith("Ed"))
        return std::nullopt;
    return PublicKey {bytes->mid(2, keyIdLength), bytes->mid(2 + keyIdLength)};
}

std::optional<Signature> signature(const QByteArray &text)
{
    // Line endings of either kind are taken. A carriage return left on the trusted comment would
    // become part of the signed message and make the second signature fail.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    static const QByteArray untrusted = "untrusted comment: ";
    static const QByteArray trusted = "trusted comment: ";
    // A file ending in a newline yields a fifth, empty piece, hence "fewer than 4" rather than
    // "exactly 4".
    if (lines.size() < 4 || !lines[0].startsWith(untrusted) || !lines[2].startsWith(trusted))
        return std::nullopt;
    const std::optional<QByteArray> first = base64(lines[1], 2 + keyIdLength + signatureLength);
    const std::optional<QByteArray> global = base64(lines[3], signatureLength);
    if (!first || !global)
        return std::nullopt;
    // The trusted comment is kept byte for byte after its prefix, untrimmed, because the global
    // signature covers those bytes.
    return Signature {first->left(2), first->mid(2, keyIdLength), first->mid(2 + keyIdLength),
                      lines[2].mid(trusted.size()), *global};
}

bool verifies(const QByteArray &key, const QByteArray &signature, const QByteArray &message)
{
    const CryptoLibrary::Signatures *signatures = CryptoLibrary::signatures();
    const CryptoLibrary::Digests *digests = CryptoLibrary::digests();
    if (!signatures || !digests)
        return false;
    // newRawPublicKey may give null, which unique_ptr does not pass to its deleter.
    const std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)> pkey(
        signatures->newRawPublicKey(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                    size_t(key.size())),
        signatures->freeKey);
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context(digests->newContext(), digests->freeContext);
    // No digest type is named: Ed25519 in libcrypto takes the whole message in one call and hashes
    // it itself.
    if (!pkey || !context || signatures->verifyInitialise(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only 1 means a match; libcrypto reports a mismatch as 0 and may report other errors as
    // negative, which a plain truth test would accept.
    return signatures->verify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                              size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                              size_t(message.size()))
           == 1;
}

} // namespace

bool isPublicKey(const QString &text)
{
    return !text.trimmed().isEmpty() && publicKey(text).has_value();
}

std::optional<QString> complaint(const QByteArray &signatureText, const QByteArray &digest, const QString &publicKeyText)
{
    const std::optional<PublicKey> key = publicKey(publicKeyText);
    if (!key || !CryptoLibrary::signatures())
        return unreadableKey;
    const std::optional<Signature> parsed = signature(signatureText);
    if (!parsed)
        return notSigned;
    // "Ed" signs the whole file rather than its digest: minisign's old form, which the maker
    // no longer publishes.
    if (parsed->algorithm != "ED" || parsed->keyId != key->keyId)
        return notSignedByMaker;
    // The second message is the 64 raw signature bytes followed directly by the comment, so a
    // comment moved over from another signature does not pass.
    if (!verifies(key->key, parsed->signature, digest)
        || !verifies(key->key, parsed->globalSignature, parsed->signature + parsed->trustedComment))
        return notSignedByMaker;
    return std::nullopt;
}

} // namespace MinisignSignature
