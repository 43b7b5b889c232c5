/*
 * Sends checked requests through one `QNetworkAccessManager` and reports each outcome at most
 * once. `send` ties three signals of the reply to a shared `PluginTransfer`: the headers may stop
 * an oversized response early, arriving data is collected and measured, and the end yields a
 * result or an error. Whichever answers first wins, and later signals find `answered` set.
 */
#include "Core/Plugins/PluginNetworkSession.h"

#include "Core/Plugins/PluginNetwork.h"
#include "Platform/MainThread.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSslCertificate>

#include <memory>
#include <optional>

namespace {

// Cookies a server sets are dropped, and none is ever sent.
class ForgettingCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// One response on its way: the bytes so far and whether the script has had its answer.
struct PluginTransfer {
    QByteArray body;
    bool answered = false;
    std::function<void(const PluginNetworkOutcome &)> completion;

    void answer(const PluginNetworkOutcome &outcome)
    {
        if (answered)
            return;
        // Set before the call, so that a completion leading back here cannot run twice.
        answered = true;
        completion(outcome);
    }
};

// 0 when the transfer failed before a status arrived, as the attribute is then invalid;
// `isHttpAnswer` counts on that.
int httpStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// An HTTP error status is an answer like any other; the other errors end the transfer.
bool isHttpAnswer(const QNetworkReply *reply)
{
    // 404 is reported as `ContentNotFoundError` and 503 as `ServiceUnavailableError`, each inside
    // one of the two ranges. The status alone would not do: a connection that breaks in mid-body
    // may already have status 200 and is still a failure.
    const int error = reply->error();
    const bool statusError = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
                             || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return httpStatus(reply) > 0 && (error == QNetworkReply::NoError || statusError);
}

// Counted from the parsed headers: “ETag” with a 6-byte value adds 4 + 6 + 4 = 14.
qint64 headerBlockSize(const QNetworkReply *reply)
{
    qint64 size = 0;
    for (const auto &[name, value] : reply->rawHeaderPairs())
        size += name.size() + value.size() + 4;
    return size;
}

void stopTooLarge(QNetworkReply *reply, const std::shared_ptr<PluginTransfer> &transfer)
{
    // The answer has to come before `abort`, which makes the reply emit `finished`:
    // `finishTransfer` then finds the transfer answered and just disposes of the reply. The other
    // way round the script would be told of a time-out.
    transfer->answer(std::unexpected(PluginNetworkError {PluginNetworkError::Kind::tooLarge, {}}));
    reply->abort();
}

void finishTransfer(QNetworkReply *reply, const std::shared_ptr<PluginTransfer> &transfer)
{
    // Deferred, since this runs inside a signal of the reply.
    reply->deleteLater();
    if (transfer->answered)
        return;
    if (!isHttpAnswer(reply)) {
        // Only the transfer time-out cancels a transfer that was not answered already.
        const QString message = reply->error() == QNetworkReply::OperationCanceledError ? u"The request timed out."_qs
                                                                                         : reply->errorString();
        transfer->answer(std::unexpected(PluginNetworkError::transport(message)));
        return;
    }
    // Picks up bytes that no `readyRead` has taken, hence another size check. Exactly 5242880
    // bytes still pass.
    transfer->body += reply->readAll();
    if (transfer->body.size() > PluginNetwork::largestResponse) {
        transfer->answer(std::unexpected(PluginNetworkError {PluginNetworkError::Kind::tooLarge, {}}));
        return;
    }
    transfer->answer(PluginNetwork::result(httpStatus(reply), reply->rawHeaderPairs(), transfer->body));
}

} // namespace

PluginNetworkSession &PluginNetworkSession::shared()
{
    // Never destroyed, like the program's other process-wide services: transfers may still
    // finish while the application object goes away.
    static auto *session = new PluginNetworkSession;
    return *session;
}

PluginNetworkSession::PluginNetworkSession(const QList<QSslCertificate> &extraAuthorities)
    : m_tls(QSslConfiguration::defaultConfiguration())
{
    m_manager.setCookieJar(new ForgettingCookieJar(&m_manager));
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Added to the default authorities, not put in their place, and in this session's own
    // configuration only.
    if (!extraAuthorities.isEmpty())
        m_tls.addCaCertificates(extraAuthorities);
}

void PluginNetworkSession::send(const PluginNetworkRequest &request, const QList<PluginNetworkCredential> &credentials,
                                std::function<void(const PluginNetworkOutcome &)> completion)
{
    MainThread::assertCurrent("PluginNetworkSession::send");
    QNetworkRequest built = PluginNetwork::networkRequest(request, credentials);
    built.setSslConfiguration(m_tls);
    // `head` takes no body, so one given with “HEAD” is not sent; for the other methods a missing
    // body goes out as empty bytes.
    QNetworkReply *reply = request.method == u"HEAD"_qs
                               ? m_manager.head(built)
                               : m_manager.sendCustomRequest(built, request.method.toLatin1(), request.body.value_or(QByteArray()));
    auto transfer = std::make_shared<PluginTransfer>();
    transfer->completion = std::move(completion);
    // The lambdas' shared pointers keep the transfer alive as long as the reply they are connected
    // to. A response that announces no length passes this check and is measured by the running
    // count below.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((announced.isValid() && announced.toLongLong() > PluginNetwork::largestResponse)
            || headerBlockSize(reply) > PluginNetwork::largestResponse)
            stopTooLarge(reply, transfer);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer] {
        if (transfer->answered)
            return;
        transfer->body += reply->readAll();
        if (transfer->body.size() > PluginNetwork::largestResponse)
            stopTooLarge(reply, transfer);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, transfer] { finishTransfer(reply, transfer); });
}
