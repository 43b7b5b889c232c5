/*
 * Fetches the catalogue and delivers either the decoded document with its raw bytes or an error.
 * `load` sends the request from the main thread, judges the reply there when it finishes, decodes
 * the body on a pool thread and posts the outcome back. The callbacks carry copies of the host and
 * the completion and never refer to the client, so a client may be destroyed while its transfer
 * runs.
 */
#include "Core/Agent/AgentProfileClient.h"

#include "Platform/MainThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QtConcurrent>

namespace {

using ProfileErrorKind = AgentProfileError::Kind;

// The program's own network manager for the catalogue, never destroyed: a transfer may still
// finish while the application goes.
QNetworkAccessManager &profileNetwork()
{
    MainThread::assertCurrent("profileNetwork");
    static auto *manager = new QNetworkAccessManager;
    return *manager;
}

} // namespace

AgentProfileClient::AgentProfileClient(QString host, int port, QList<QSslCertificate> extraAuthorities)
    : m_host(host.toLower()), m_port(port), m_extraAuthorities(std::move(extraAuthorities))
{
}

void AgentProfileClient::load(Completion completion) const
{
    if (!hasHost()) {
        // Posted rather than called directly, so that a caller without a host also gets its answer
        // only after `load` has returned.
        MainThread::post([completion] { completion(std::unexpected(AgentProfileError::of(ProfileErrorKind::invalidResponse))); });
        return;
    }
    QNetworkRequest request(AgentProfileCatalog::endpoint(m_host, m_port));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!m_extraAuthorities.isEmpty()) {
        // Qt reads no SSL_CERT_FILE: the authorities of tests are handed in.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_extraAuthorities);
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = profileNetwork().get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, host = m_host, completion = std::move(completion)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP answer the attribute is an invalid variant, which converts to 0.
        if (status == 0) {
            completion(std::unexpected(AgentProfileError::of(ProfileErrorKind::transport, reply->errorString())));
            return;
        }
        const QUrl final = reply->url();
        // The host is lowered before comparing because `m_host` was lowered in the constructor.
        if (status != 200 || final.scheme() != u"https"_qs || final.host().toLower() != host) {
            completion(std::unexpected(AgentProfileError::of(ProfileErrorKind::invalidResponse)));
            return;
        }
        // Read here because the reply belongs to this thread and is already due for deletion; the
        // worker gets only the bytes.
        const QByteArray body = reply->readAll();
        (void)QtConcurrent::run([body, completion] {
            std::expected<Downloaded, AgentProfileError> outcome = std::unexpected(AgentProfileError{});
            if (std::expected<AgentProfileCatalog, AgentProfileError> catalog = AgentProfileCatalog::decode(body))
                outcome = Downloaded{std::move(*catalog), body};
            else
                outcome = std::unexpected(catalog.error());
            MainThread::post([outcome, completion] { completion(outcome); });
        });
    });
}
