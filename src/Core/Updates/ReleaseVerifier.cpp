/*
 * Reads the download once and judges it by its size, its SHA-256, its first bytes and its
 * signature, in that order. `read` feeds each piece to two `Digest` objects, one on a pool thread
 * and one on the calling thread, and `complaint` judges the resulting `Reading`. A file that is
 * too large is given up early without digests, so the size must be judged before they are.
 */
#include "Core/Updates/ReleaseVerifier.h"

#include "Core/Updates/MinisignSignature.h"
#include "Platform/CryptoLibrary.h"

#include <QFile>
#include <QFuture>
#include <QtConcurrent>

#include <memory>

namespace ReleaseVerifier {

namespace {

// The six bytes every xz archive starts with.
const QByteArray xzMagic = QByteArrayLiteral("\xFD" "7zXZ\x00");

// Runs one hash. A failed step, or no context at all, leaves `m_working` false for good, so `add`
// does nothing more and `result` gives none. Call `result` once, as it ends the hash.
class Digest {
public:
    Digest(const CryptoLibrary::Digests &functions, const EVP_MD *type)
        : m_functions(functions), m_context(functions.newContext(), functions.freeContext)
    {
        m_working = m_context && functions.initialise(m_context.get(), type, nullptr) == 1;
    }

    void add(const char *bytes, qint64 length)
    {
        m_working = m_working && m_functions.update(m_context.get(), bytes, size_t(length)) == 1;
    }

    std::optional<QByteArray> result()
    {
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        if (!m_working || m_functions.finish(m_context.get(), reinterpret_cast<unsigned char *>(digest.data()), &length) != 1)
            return std::nullopt;
        // The buffer has room for the longest digest; what remains is 32 bytes for SHA-256 and 64
        // for BLAKE2b-512.
        digest.truncate(length);
        return digest;
    }

private:
    const CryptoLibrary::Digests &m_functions;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> m_context;
    bool m_working = false;
};

struct Reading {
    qint64 total = 0;
    QByteArray head;
    std::optional<QByteArray> sha256;
    std::optional<QByteArray> blake2b;
};

// Reads `file` to its end (or its first read error, taken for the end) or until it passes
// `limit` bytes, with both digests of what was read.
Reading read(QFile &file, qint64 limit, const CryptoLibrary::Digests &functions)
{
    Reading reading;
    Digest sha256(functions, functions.sha256());
    Digest blake2b(functions, functions.blake2b512());
    QByteArray piece(pieceSize, Qt::Uninitialized);
    for (;;) {
        const qint64 length = file.read(piece.data(), pieceSize);
        if (length <= 0)
            break;
        reading.total += length;
        if (reading.total > limit)
            return reading;
        // Gathers the start bytes even when the first reads are shorter than that. A file with too
        // few bytes keeps a short head, which never matches.
        if (reading.head.size() < xzMagic.size())
            reading.head += piece.left(std::min<qint64>(length, xzMagic.size() - reading.head.size()));
        // The slower digest here, so that waking the other thread is not on the way.
        QFuture<void> other = QtConcurrent::run([&] { sha256.add(piece.constData(), length); });
        blake2b.add(piece.constData(), length);
        // The task uses `piece` and `length` by reference, so it must end before the next read
        // overwrites the buffer.
        other.waitForFinished();
    }
    reading.sha256 = sha256.result();
    reading.blake2b = blake2b.result();
    return reading;
}

} // namespace

std::optional<QString> complaint(const QString &path, const ReleaseManifest &manifest, const QByteArray &signature,
                                 const QString &publicKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the download could not be read back");
    return complaint(file, manifest, signature, publicKey);
}

std::optional<QString> complaint(QFile &file, const ReleaseManifest &manifest, const QByteArray &signature,
                                 const QString &publicKey)
{
    const CryptoLibrary::Digests *functions = CryptoLibrary::digests();
    if (!functions)
        return QStringLiteral("the download could not be read back");
    const Reading reading = read(file, manifest.sizeBytes, *functions);
    if (reading.total > manifest.sizeBytes)
        return QStringLiteral("the download is larger than it said");
    // A read error can end up here too, as it stops the count short.
    if (reading.total != manifest.sizeBytes)
        return QStringLiteral("the download is incomplete");
    if (!reading.sha256 || !reading.blake2b)
        return QStringLiteral("the download could not be read back");
    // `toHex` gives lower-case digits, so the manifest's text must be lower case to match.
    if (QString::fromLatin1(reading.sha256->toHex()) != manifest.sha256)
        return QStringLiteral("the download does not match its checksum");
    if (reading.head != xzMagic)
        return QStringLiteral("the download is not a release archive");
    // The signature is checked against the BLAKE2b-512 digest, so the file need not be read again.
    return MinisignSignature::complaint(signature, *reading.blake2b, publicKey);
}

} // namespace ReleaseVerifier
