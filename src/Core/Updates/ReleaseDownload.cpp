/*
 * Fetches a release's archive, then its signature, then has both verified on a worker thread.
 * start() streams the archive into a temporary file; archiveArrived() requests the signature,
 * signatureArrived() calls verify(), and the future watcher brings the verdict back to this
 * object's thread. Errors on the way go through fail(), which drops the temporary file and reports
 * once. Two members tell the end of a transfer why it was aborted, m_cancelledForSize and
 * m_writeError, so they are set before abort() is called.
 */
#include "Core/Updates/ReleaseDownload.h"

#include "Core/Updates/MinisignSignature.h"
#include "Core/Updates/ReleaseVerifier.h"
#include "Platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent>

namespace {

// After followed redirects the reply's url() is the last address, so it is the host that really
// delivered that counts. The reply's host is lower-cased, the configured one is compared as it
// stands and so must be lower case.
bool cameFrom(const QNetworkReply *reply, const QString &host)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
           && reply->url().host().toLower() == host;
}

} // namespace

ReleaseDownload::ReleaseDownload(QNetworkAccessManager &network, const UpdateSettings &settings, int transferTimeout,
                                 ReleaseManifest manifest, QString destination, Handlers handlers, QObject *parent)
    : QObject(parent), m_network(network), m_settings(settings), m_transferTimeout(transferTimeout),
      m_manifest(std::move(manifest)), m_destination(std::move(destination)), m_handlers(std::move(handlers))
{
    // The watcher signals through the event loop of this object's thread, so the handlers are not
    // called on the worker. By now the archive is already at its destination, which is why a
    // complaint has to delete it and the signature by path.
    connect(&m_verification, &QFutureWatcherBase::finished, this, [this] {
        const std::optional<QString> complaint = m_verification.result();
        if (!complaint) {
            m_finished = true;
            m_handlers.finished(m_destination);
            return;
        }
        QFile::remove(m_destination);
        QFile::remove(signaturePath(m_destination));
        fail(UpdateError::refusal(*complaint));
    });
}

ReleaseDownload::~ReleaseDownload()
{
    // Nothing is told of a download given up with its owner.
    m_finished = true;
    if (m_reply) {
        // Disconnected first, because abort() emits finished, which would otherwise run the
        // arrival methods on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // The worker cannot be interrupted and may still be writing or reading the two files, so
    // destruction waits for it.
    m_verification.waitForFinished();
}

QString ReleaseDownload::signaturePath(const QString &destination)
{
    return destination + QStringLiteral(".minisig");
}

QNetworkReply *ReleaseDownload::get(const QUrl &url)
{
    m_reply = m_network.get(m_settings.request(url, m_transferTimeout));
    return m_reply;
}

void ReleaseDownload::start()
{
    const QString folder = QFileInfo(m_destination).absolutePath();
    // A folder that cannot be made shows up as the failure to open the temporary file in it.
    QDir().mkpath(folder);
    // Owner-only from the start, beside the destination so that placing it is a rename.
    m_archive = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.") + QFileInfo(m_destination).fileName()
                                                 + QStringLiteral(".XXXXXX"));
    if (!m_archive->open()) {
        fail(UpdateError::failure(m_archive->errorString()));
        return;
    }
    QNetworkReply *reply = get(m_manifest.url);
    const qint64 limit = m_manifest.sizeBytes;
    // Qt reports progress at most every so often, so a transfer that stalls right after a
    // burst would show less than has arrived: the bytes written are counted instead.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, limit] {
        const QByteArray bytes = reply->readAll();
        // Checked before writing, so the file never grows past the limit: with a limit of 1,000
        // and 900 bytes written, a chunk of 101 is dropped and the transfer aborted.
        if (m_archive->size() + bytes.size() > limit) {
            m_cancelledForSize = true;
            // abort() may run archiveArrived() before it returns, and that may reset m_archive;
            // nothing in this branch may use the archive afterwards.
            reply->abort();
        } else if (m_archive->write(bytes) != bytes.size()) {
            m_writeError = m_archive->errorString();
            reply->abort();
        } else {
            m_handlers.progress(m_archive->size());
        }
    });
    // Stopped at the first sign that the server means to send more than the manifest said.
    const auto stopWhenAnnouncedOver = [this, reply, limit](qint64 announced) {
        // A length the server does not give arrives as 0 or -1 and passes; the count of written
        // bytes still holds the limit then. The flag keeps the two signals below from aborting
        // twice.
        if (announced > limit && !m_cancelledForSize) {
            m_cancelledForSize = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, stopWhenAnnouncedOver] {
        stopWhenAnnouncedOver(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [stopWhenAnnouncedOver](qint64, qint64 announced) { stopWhenAnnouncedOver(announced); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { archiveArrived(reply); });
}

UpdateError ReleaseDownload::transportFailure(const QNetworkReply *reply)
{
    // Only the transfer time-out cancels a request that the updater did not stop itself.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return UpdateError::failure(QStringLiteral("the release site did not answer in time"));
    return UpdateError::failure(reply->errorString());
}

std::optional<UpdateError> ReleaseDownload::transferError(QNetworkReply *reply) const
{
    // The order matters. An abort for size also looks like a cancelled operation, so it is told
    // apart before the time-out. Status 0 means that no HTTP answer came. The host and status are
    // judged before the remaining errors, so a 404 is a refusal, while a connection broken after a
    // 200 is a failure.
    if (m_cancelledForSize)
        return UpdateError::failure(reply->errorString());
    if (reply->error() == QNetworkReply::OperationCanceledError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0)
        return transportFailure(reply);
    if (!cameFrom(reply, m_settings.downloadHost))
        return UpdateError::refusal(QStringLiteral("the download did not come from ") + m_settings.downloadHost);
    if (reply->error() != QNetworkReply::NoError)
        return UpdateError::failure(reply->errorString());
    return std::nullopt;
}

void ReleaseDownload::archiveArrived(QNetworkReply *reply)
{
    reply->deleteLater();
    // Takes what was still buffered after the last readyRead, under the same limit. An aborted
    // reply is closed and has nothing to read. The flush brings out a late write error, such as a
    // full disk, before the file is renamed.
    if (!m_cancelledForSize && !m_writeError && reply->isOpen()) {
        const QByteArray rest = reply->readAll();
        if (m_archive->size() + rest.size() > m_manifest.sizeBytes)
            return fail(UpdateError::refusal(QStringLiteral("the download is larger than it said")));
        if (m_archive->write(rest) != rest.size() || !m_archive->flush())
            m_writeError = m_archive->errorString();
    }
    // Comes before transferError(), which would take the abort that followed a failed write for a
    // time-out.
    if (m_writeError)
        return fail(UpdateError::failure(*m_writeError));
    if (const std::optional<UpdateError> error = transferError(reply))
        return fail(*error);
    m_cancelledForSize = false;
    // The encoded form keeps percent escapes as they are: "a%20b.tar.xz" leads to
    // "a%20b.tar.xz.minisig".
    QNetworkReply *signature = get(QUrl(m_manifest.url.toString(QUrl::FullyEncoded) + QStringLiteral(".minisig")));
    connect(signature, &QNetworkReply::downloadProgress, this, [this, signature](qint64 received, qint64 announced) {
        // The signature is not written out as it arrives but stays in the reply until it ends;
        // 4,096 bytes pass, 4,097 abort.
        if (received > largestSignature || announced > largestSignature) {
            m_cancelledForSize = true;
            signature->abort();
        }
    });
    connect(signature, &QNetworkReply::finished, this, [this, signature] { signatureArrived(signature); });
}

void ReleaseDownload::signatureArrived(QNetworkReply *reply)
{
    reply->deleteLater();
    // A signature too large to be one is no signature.
    if (m_cancelledForSize)
        return fail(UpdateError::refusal(MinisignSignature::notSigned));
    if (const std::optional<UpdateError> error = transferError(reply))
        return fail(*error);
    // One byte more than allowed is kept, so that a longer signature can be told from one of
    // exactly the largest size.
    m_signature = reply->readAll().left(largestSignature + 1);
    if (m_signature.size() > largestSignature)
        return fail(UpdateError::refusal(MinisignSignature::notSigned));
    m_handlers.checking();
    verify();
}

void ReleaseDownload::verify()
{
    // An earlier download of the same release makes way; a failed rename is told as the
    // system tells it.
    QFile::remove(m_destination);
    m_archive->close();
    if (!m_archive->rename(m_destination))
        return fail(UpdateError::failure(m_archive->errorString()));
    // The object follows the file to its new name, so with auto-removal still on, the reset below
    // would delete the archive just placed. After a failed rename it stays on, and fail() cleans
    // up.
    m_archive->setAutoRemove(false);
    m_archive.reset();
    // Kept beside the archive for whoever installs it; written on the worker with the check,
    // as its sync can take longer than a frame.
    m_verification.setFuture(QtConcurrent::run(
        [path = m_destination, manifest = m_manifest, bytes = m_signature, key = m_settings.publicKey]()
            -> std::optional<QString> {
            // Works only on the copies captured above and touches no member. An error in writing
            // the signature is returned as a complaint, so the archive is deleted then too.
            if (const auto written = AtomicFile::write(signaturePath(path), bytes, {.mode = 0600}); !written)
                return written.error().message;
            return ReleaseVerifier::complaint(path, manifest, bytes, key);
        }));
}

void ReleaseDownload::fail(const UpdateError &error)
{
    // The first outcome wins; later calls, or calls during destruction, do nothing. Resetting the
    // temporary file deletes it from disk, before the owner is told.
    if (m_finished)
        return;
    m_finished = true;
    m_archive.reset();
    m_handlers.finished(std::unexpected(error));
}
