/*
 * Makes a key pair with the minisign program, signs bytes with it, and builds the archive and
 * manifest bytes that go with a signature. The constructor creates the keys in the signer's own
 * temporary folder, and sign() uses the secret key from there, so check isValid() before signing.
 * archive() and manifest() are static and need no key.
 */
#include "ReleaseSigner.h"

#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

bool run(const QStringList &arguments)
{
    QProcess minisign;
    minisign.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    minisign.start(QStringLiteral("minisign"), arguments);
    // If minisign asks for input it meets end of file instead of waiting for an answer.
    minisign.closeWriteChannel();
    return minisign.waitForFinished(60'000) && minisign.exitStatus() == QProcess::NormalExit && minisign.exitCode() == 0;
}

} // namespace

ReleaseSigner::ReleaseSigner() : m_folder(TestEnvironment::processRoot() + QStringLiteral("/signer-XXXXXX"))
{
    const QString pub = m_folder.filePath(QStringLiteral("maker.pub"));
    // -W makes a key without a password, so signing needs no prompt. On failure the public key
    // stays empty, which isValid() reports.
    if (!run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), pub, QStringLiteral("-s"),
              m_folder.filePath(QStringLiteral("maker.key"))}))
        return;
    QFile file(pub);
    // A comment line comes before the key in the file, so the last line is the one wanted.
    if (file.open(QIODevice::ReadOnly))
        m_publicKey = QString::fromLatin1(file.readAll().trimmed().split('\n').last());
}

QByteArray ReleaseSigner::sign(const QByteArray &bytes, bool legacy) const
{
    // The file names are the same for each call, so a new signature replaces the last one on disk;
    // callers keep the returned bytes.
    const QString path = m_folder.filePath(QStringLiteral("signed"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    QStringList arguments {QStringLiteral("-S"), QStringLiteral("-s"), m_folder.filePath(QStringLiteral("maker.key")),
                           QStringLiteral("-m"), path, QStringLiteral("-x"), path + QStringLiteral(".minisig")};
    if (legacy)
        arguments << QStringLiteral("-l");
    if (!run(arguments))
        return {};
    QFile signature(path + QStringLiteral(".minisig"));
    return signature.open(QIODevice::ReadOnly) ? signature.readAll() : QByteArray();
}

QByteArray ReleaseSigner::archive(qint64 size, char fill)
{
    // The literal is split because the 7 would otherwise be read as part of the hex escape. A size
    // of 10 gives these six bytes and four of fill; a size below six cuts the header itself.
    QByteArray bytes = QByteArrayLiteral("\xFD" "7zXZ\x00");
    bytes += QByteArray(std::max<qint64>(0, size - bytes.size()), fill);
    return bytes.left(size);
}

QByteArray ReleaseSigner::manifest(const QString &version, const QByteArray &archive, const QString &url)
{
    // The checksum and sizes come from the archive given, so the two agree. The readable size is
    // in whole KB, rounded down: 4096 bytes give "4 KB".
    const QJsonObject object {
        {QStringLiteral("version"), version},
        {QStringLiteral("build"), QStringLiteral("100")},
        {QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex())},
        {QStringLiteral("sizeBytes"), qint64(archive.size())},
        {QStringLiteral("size"), QStringLiteral("%1 KB").arg(archive.size() / 1024)},
        {QStringLiteral("url"), url},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
