// Verifies one downloaded release as the updater does, for bench/update-verify to time beside
// the two commands a careful person would run on it.
//
//   update_verify ARCHIVE SHA256 SIZE SIGNATURE PUBLIC_KEY
// Prints the complaint, or "verified", and exits 0 only when verified.

#include "Core/Updates/ReleaseVerifier.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 6) {
        std::fprintf(stderr, "usage: update_verify ARCHIVE SHA256 SIZE SIGNATURE PUBLIC_KEY\n");
        return 2;
    }
    ReleaseManifest manifest;
    manifest.version = QStringLiteral("2.2");
    manifest.sha256 = arguments[2];
    manifest.sizeBytes = arguments[3].toLongLong();
    QFile signature(arguments[4]);
    if (!signature.open(QIODevice::ReadOnly))
        return 2;
    const std::optional<QString> complaint =
        ReleaseVerifier::complaint(arguments[1], manifest, signature.read(4096), arguments[5]);
    std::printf("%s\n", complaint ? qPrintable(*complaint) : "verified");
    return complaint ? 1 : 0;
}
