#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// minisign's signatures, as its maker publishes them beside each archive: Ed25519 over the
// file's BLAKE2b-512 digest (the "prehashed" form, minisign's default), with a trusted comment
// that a second signature covers. Verified with libcrypto.
namespace MinisignSignature {

// The texts of the refusals.
inline const QString notSigned = QStringLiteral("the download is not signed");
inline const QString notSignedByMaker = QStringLiteral("the download is not signed by Halvenor");
inline const QString unreadableKey = QStringLiteral("the signing requirement could not be read");

// Whether `publicKey` is a minisign Ed25519 public key: "Ed", an 8-byte key id and the 32-byte
// key, in Base64, on its own or as the last line of a ".pub" file.
bool isPublicKey(const QString &publicKey);

// Why `signature` (the ".minisig" file's text) does not prove that the maker whose key is
// `publicKey` signed the file whose BLAKE2b-512 digest is `digest`; none when it does.
std::optional<QString> complaint(const QByteArray &signature, const QByteArray &digest, const QString &publicKey);

} // namespace MinisignSignature
