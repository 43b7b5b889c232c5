/*
 * Fetches the catalogue and single packages, either over HTTPS or from the folder shipped with the
 * program, and hands the outcome to the caller's completion. Network replies are handled on the
 * main thread; decoding and the reading of shipped files run on workers that post their results
 * back there. A package passes through one PluginReleaseFile on both routes: create, check a known
 * size, append, finish. The callbacks copy what they need from the site and do not hold the
 * client, so it may go while a transfer is running.
 */
#include "Core/Plugins/PluginCatalogClient.h"

#include "Core/Plugins/PluginReleaseFile.h"
#include "Platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QtConcurrent>

#include <optional>

namespace {

using Kind = PluginCatalogError::Kind;

// The program's own network manager for the catalogue, never destroyed: a transfer may still
// finish while the application goes.
QNetworkAccessManager &catalogNetwork()
{
    // The manager belongs to the thread that makes it, so its first use and the later ones must be
    // on the main thread.
    MainThread::assertCurrent("catalogNetwork");
    static auto *manager = new QNetworkAccessManager;
    return *manager;
}

QNetworkRequest catalogRequest(const QUrl &url, const PluginCatalogSite &site)
{
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Qt reads no SSL_CERT_FILE: the authorities of tests are handed in.
    if (!site.extraAuthorities.isEmpty())
        tls.addCaCertificates(site.extraAuthorities);
    request.setSslConfiguration(tls);
    return request;
}

int httpStatus(const QNetworkReply *reply)
{
    // Without an HTTP answer the attribute is invalid and toInt gives 0, which the callers read as
    // "no status".
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSecureOn(const QUrl &url, const QString &host)
{
    // The address's host is lowered but `host` is taken as it stands, so it must be given in lower
    // case.
    return url.scheme() == u"https"_qs && url.host().toLower() == host;
}

PluginCatalogError catalogFailure(Kind kind, std::optional<QString> text = std::nullopt)
{
    return PluginCatalogError::of(kind, std::move(text));
}

// The connection's own failure: no HTTP answer at all, or one cut short.
PluginCatalogError transportFailure(const QNetworkReply *reply)
{
    // A transfer timeout also ends a reply as cancelled, so both errors are told as silence. The
    // callers' own aborts end the same way and must be sorted out before this is called.
    const bool silent = reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
    return catalogFailure(Kind::transport, silent ? QStringLiteral("The server sent nothing for 60 seconds.") : reply->errorString());
}

// Decoding a large document takes longer than a frame: it happens on a worker.
void decodeElsewhere(const QByteArray &body, const QString &catalogHost, const PluginCatalogClient::Loaded &completion)
{
    (void)QtConcurrent::run([body, catalogHost, completion] {
        const std::expected<PluginCatalog, PluginCatalogError> catalog = PluginCatalog::decode(body, catalogHost);
        MainThread::post([catalog, completion] { completion(catalog); });
    });
}

// What a shipped file is read from: inside the catalogue's folder, a regular file.
std::optional<QString> shippedFile(const QString &folder, const QString &relative)
{
    // cleanPath resolves ".." and doubled slashes as text: "/download/plugins/git-tools/1.2.0"
    // lands below the folder, while "../x" leaves it and fails the test on the next line. The
    // folder itself must be clean and without a closing slash, or no path would match.
    const QString path = QDir::cleanPath(folder + u'/' + relative);
    if (!path.startsWith(folder + u'/') || !QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

std::expected<std::shared_ptr<DownloadedPluginArchive>, PluginCatalogError> copyShipped(const QString &path,
                                                                                        const PluginCatalogRelease &release)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return std::unexpected(catalogFailure(Kind::fileSystem, QStringLiteral("Could not read “%1”: %2.")
                                                                     .arg(QFileInfo(path).fileName(), source.errorString())));
    auto created = PluginReleaseFile::create(release);
    if (!created)
        return std::unexpected(created.error());
    PluginReleaseFile &file = **created;
    if (!file.admits(source.size()))
        return std::unexpected(catalogFailure(Kind::downloadTooLarge));
    constexpr qint64 chunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray bytes = source.read(chunk);
        // An empty read before the end is a failed read; going on would loop for ever.
        if (bytes.isEmpty())
            return std::unexpected(catalogFailure(Kind::fileSystem, source.errorString()));
        if (auto appended = file.append(bytes); !appended)
            return std::unexpected(appended.error());
    }
    return file.finish();
}

} // namespace

PluginCatalogClient::PluginCatalogClient(PluginCatalogSite site) : m_site(std::move(site)) {}

void PluginCatalogClient::load(Loaded completion) const
{
    // The local host counts as shipped even without a folder; loadShipped then reports the
    // catalogue missing instead of going to the network.
    if (m_site.localFolder || m_site.catalogHost == PluginCatalogSite::localHost) {
        loadShipped(std::move(completion));
        return;
    }
    QNetworkReply *reply = catalogNetwork().get(catalogRequest(PluginCatalog::url(m_site), m_site));
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const auto stopIfTooLarge = [reply, tooLarge](qint64 length) {
        if (length <= PluginCatalog::largestDocument || *tooLarge)
            return;
        *tooLarge = true;
        // The flag is set before this, because abort makes the reply emit finished, whose handler
        // reads it to tell this stop from a lost connection.
        reply->abort();
    };
    // An announced length can end the transfer before the body comes; the running count in
    // readyRead covers answers that announce none.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stopIfTooLarge] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid())
            stopIfTooLarge(announced.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, stopIfTooLarge] {
        if (*tooLarge)
            return;
        *body += reply->readAll();
        stopIfTooLarge(body->size());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, body, tooLarge, completion = std::move(completion), host = m_site.catalogHost] {
                         reply->deleteLater();
                         const int status = httpStatus(reply);
                         // The status comes before the transport error, because Qt also sets an
                         // error for answers such as 404. On 200 the address checked is the one
                         // reached after redirects, which must still be HTTPS on the catalogue
                         // host.
                         if (*tooLarge || (status != 0 && status != 200) || (status == 200 && !isSecureOn(reply->url(), host))) {
                             completion(std::unexpected(catalogFailure(Kind::invalidResponse)));
                             return;
                         }
                         // A 200 with an error is a body cut short, whose bytes must not be
                         // decoded.
                         if (status == 0 || reply->error() != QNetworkReply::NoError) {
                             completion(std::unexpected(transportFailure(reply)));
                             return;
                         }
                         *body += reply->readAll();
                         // The last bytes were added after the size check, but decode measures the
                         // whole document again.
                         decodeElsewhere(*body, host, completion);
                     });
}

void PluginCatalogClient::download(const PluginCatalogRelease &release, Downloaded completion) const
{
    if (m_site.localFolder || m_site.catalogHost == PluginCatalogSite::localHost) {
        downloadShipped(release, std::move(completion));
        return;
    }
    // Made before the request, so a failure here costs no transfer.
    auto created = PluginReleaseFile::create(release);
    if (!created) {
        MainThread::post([completion, error = created.error()] { completion(std::unexpected(error)); });
        return;
    }
    std::shared_ptr<PluginReleaseFile> file = std::move(*created);
    QNetworkRequest request = catalogRequest(release.downloadURL, m_site);
    // Qt holds each redirect until redirectAllowed is emitted, which leaves the choice to the
    // redirected handler below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(transferTimeout);
    QNetworkReply *reply = catalogNetwork().get(request);
    auto failure = std::make_shared<std::optional<PluginCatalogError>>();
    const auto stop = [reply, failure](const PluginCatalogError &error) {
        // The first reason stands; like the flag in load, it must be in place before abort.
        if (!*failure)
            *failure = error;
        reply->abort();
    };
    const QString downloadHost = m_site.downloadHost;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, file, stop, downloadHost](const QUrl &to) {
        if (!isSecureOn(to, downloadHost)) {
            stop(catalogFailure(Kind::invalidResponse));
            return;
        }
        // Restarted before the redirect is let through, so that no byte of the new answer is
        // written ahead of it.
        file->restart();
        emit reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, file, stop] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        // A redirect or error page announces its own length, which says nothing about the package.
        if (httpStatus(reply) == 200 && announced.isValid() && !file->admits(announced.toLongLong()))
            stop(catalogFailure(Kind::downloadTooLarge));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, file, failure, stop] {
        // Reads even what it will drop, so the body of a redirect or error page does not stay in
        // the buffer for a later read.
        const QByteArray bytes = reply->readAll();
        if (*failure || httpStatus(reply) != 200)
            return;
        if (auto appended = file->append(bytes); !appended)
            stop(appended.error());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, file, failure, completion = std::move(completion), downloadHost]() mutable {
                         reply->deleteLater();
                         const int status = httpStatus(reply);
                         // Comes first: after stop the reply is cancelled, and transportFailure
                         // would call that a silent server.
                         if (*failure) {
                             completion(std::unexpected(**failure));
                         } else if (status != 0 && (status != 200 || !isSecureOn(reply->url(), downloadHost))) {
                             // A 200 must come from the download host. Validated release addresses
                             // name the catalogue host, so where the two differ, an answer without
                             // a redirect is refused too.
                             completion(std::unexpected(catalogFailure(Kind::invalidResponse)));
                         } else if (status == 0 || reply->error() != QNetworkReply::NoError) {
                             completion(std::unexpected(transportFailure(reply)));
                         } else if (auto appended = file->append(reply->readAll()); !appended) {
                             completion(std::unexpected(appended.error()));
                         } else {
                             // Reached with the last bytes appended, so finish sees the whole
                             // package.
                             completion(file->finish());
                         }
                     });
}

void PluginCatalogClient::loadShipped(Loaded completion) const
{
    const std::optional<QString> folder = m_site.localFolder;
    (void)QtConcurrent::run([folder, completion] {
        const std::optional<QString> path = folder ? shippedFile(*folder, QStringLiteral("catalog.json")) : std::nullopt;
        QFile file(path.value_or(QString()));
        if (!path || !file.open(QIODevice::ReadOnly)) {
            const PluginCatalogError missing = catalogFailure(Kind::fileSystem, QStringLiteral("This copy of Halvenor has no plugin catalog."));
            MainThread::post([completion, missing] { completion(std::unexpected(missing)); });
            return;
        }
        // The size is asked first so that an oversized file is not read. A shipped catalogue's
        // download addresses must name the local host.
        const std::expected<PluginCatalog, PluginCatalogError> catalog =
            file.size() > PluginCatalog::largestDocument
                ? std::unexpected(catalogFailure(Kind::invalidResponse))
                : PluginCatalog::decode(file.readAll(), PluginCatalogSite::localHost);
        MainThread::post([catalog, completion] { completion(catalog); });
    });
}

void PluginCatalogClient::downloadShipped(const PluginCatalogRelease &release, Downloaded completion) const
{
    const std::optional<QString> folder = m_site.localFolder;
    (void)QtConcurrent::run([folder, release, completion] {
        // The package lies in the folder where its address's path says.
        const std::optional<QString> path = folder ? shippedFile(*folder, release.downloadURL.path()) : std::nullopt;
        // Copying and finishing both run on the worker; the outcome alone crosses to the main
        // thread.
        const auto copied = path ? copyShipped(*path, release)
                                 : std::unexpected(catalogFailure(Kind::fileSystem, QStringLiteral("This copy of Halvenor does not hold that plugin.")));
        MainThread::post([copied, completion] { completion(copied); });
    });
}
