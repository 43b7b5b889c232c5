// Stages one downloaded release as the updater does before it quits (the archive checked again,
// unpacked from the checked bytes beside the release folder and vetted), for
// bench/update-restart to time beside tar, openssl and minisign run on the same file.
//
//   update_stage ARCHIVE SHA256 SIZE SIGNATURE PUBLIC_KEY VERSION FOLDER
// FOLDER is the release folder the copy is staged beside; the staged copy is left for the
// caller to remove. Prints the complaint, or "staged MS" with the milliseconds the staging took
// (the program does it in its own process: starting this one is not part of it), and exits 0
// only when staged.

#include "Core/Updates/AppInstaller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 8) {
        std::fprintf(stderr, "usage: update_stage ARCHIVE SHA256 SIZE SIGNATURE PUBLIC_KEY VERSION FOLDER\n");
        return 2;
    }
    ReleaseManifest manifest;
    manifest.version = arguments[6];
    manifest.sha256 = arguments[2];
    manifest.sizeBytes = arguments[3].toLongLong();
    QFile signature(arguments[4]);
    if (!signature.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray signatureText = signature.read(4096);
    QElapsedTimer clock;
    clock.start();
    const std::expected<AppInstaller::Staged, QString> staged =
        AppInstaller::stage(arguments[1], signatureText, manifest, arguments[5], arguments[7]);
    const qint64 elapsed = clock.elapsed();
    if (!staged) {
        std::printf("%s\n", qPrintable(staged.error()));
        return 1;
    }
    std::printf("staged %lld\n", static_cast<long long>(elapsed));
    return 0;
}
