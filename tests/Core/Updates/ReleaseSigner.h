#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A maker's minisign key pair made for the tests by Debian's minisign, which signs as the
// maker would: the signatures the updater checks are not made by the code that checks them.
class ReleaseSigner {
public:
    ReleaseSigner();

    bool isValid() const { return !m_publicKey.isEmpty(); }
    // The public key's Base64 line.
    QString publicKey() const { return m_publicKey; }
    // minisign's signature file of `bytes`: prehashed, or in the old form that signs the whole
    // file.
    QByteArray sign(const QByteArray &bytes, bool legacy = false) const;

    // An xz archive's first bytes followed by `size` bytes in all.
    static QByteArray archive(qint64 size, char fill = 'x');
    // The manifest describing `archive` at `url`.
    static QByteArray manifest(const QString &version, const QByteArray &archive, const QString &url);

private:
    // Outside any one test's folders, which go with the test, as a signer may serve several.
    QTemporaryDir m_folder;
    QString m_publicKey;
};
