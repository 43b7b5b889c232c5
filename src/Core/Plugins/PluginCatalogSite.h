#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <optional>

// Where the reviewed catalogue and its releases come from: the catalogue host, which serves the
// document and the release paths, and the download host those paths redirect to, both lower
// case. A build that names no catalogue host reads the catalogue that ships beside the program
// instead, with its packages in the same folder, each checked as a download is.
struct PluginCatalogSite {
    QString catalogHost;
    QString downloadHost;
    // For tests: the port both hosts are reached on (-1 for the scheme's own), and certificate
    // authorities trusted besides the system's.
    int port = -1;
    QList<QSslCertificate> extraAuthorities;
    // The shipped catalogue's folder, when the build names no catalogue host.
    std::optional<QString> localFolder;

    // The host that the shipped catalogue's download addresses name. It is never looked up.
    static constexpr QLatin1StringView localHost{"catalog.invalid"};

    // The hosts this program was built with, or the shipped catalogue.
    static PluginCatalogSite program();
    // "Catalog" in the program's shared data ("share/halvenor/Catalog"), or beside a program run
    // from its build tree; none when neither is there.
    static std::optional<QString> shippedFolder();
};
