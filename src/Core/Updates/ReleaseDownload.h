#pragma once

#include "Core/Updates/ReleaseManifest.h"
#include "Core/Updates/UpdateSettings.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One download of a release's archive and its signature, on the main thread: the archive is
// written as it arrives into an owner-only temporary file beside its destination and stopped
// as soon as the server announces or sends more than the manifest's size; then its signature
// (at most 4,096 bytes) is fetched; both must come from the download host with status 200. Then
// the archive takes its destination's place (replacing an earlier one), the signature lies
// beside it, and both are verified on a worker; a refused archive is deleted with its signature.
class ReleaseDownload : public QObject {
    Q_OBJECT

public:
    // The largest signature file taken.
    static constexpr qint64 largestSignature = 4096;

    struct Handlers {
        // Bytes of the archive received so far.
        std::function<void(qint64 received)> progress;
        // The transfers are over and came from the download host: verifying begins.
        std::function<void()> checking;
        // The verified archive's path, or the failure's text. Called once, last.
        std::function<void(const std::expected<QString, UpdateError> &outcome)> finished;
    };

    ReleaseDownload(QNetworkAccessManager &network, const UpdateSettings &settings, int transferTimeout,
                    ReleaseManifest manifest, QString destination, Handlers handlers, QObject *parent = nullptr);
    ~ReleaseDownload() override;

    // Starts the transfer; returns at once.
    void start();

    // A transfer that ended without an HTTP answer, in the system's words (a time-out in ours).
    static UpdateError transportFailure(const QNetworkReply *reply);

    // Where the signature is kept beside the archive at `destination`.
    static QString signaturePath(const QString &destination);

private:
    void archiveArrived(QNetworkReply *reply);
    void signatureArrived(QNetworkReply *reply);
    void verify();
    void fail(const UpdateError &error);
    QNetworkReply *get(const QUrl &url);
    std::optional<UpdateError> transferError(QNetworkReply *reply) const;

    QNetworkAccessManager &m_network;
    UpdateSettings m_settings;
    int m_transferTimeout;
    ReleaseManifest m_manifest;
    QString m_destination;
    Handlers m_handlers;
    std::unique_ptr<QTemporaryFile> m_archive;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_signature;
    std::optional<QString> m_writeError;
    bool m_cancelledForSize = false;
    bool m_finished = false;
    QFutureWatcher<std::optional<QString>> m_verification;
};
