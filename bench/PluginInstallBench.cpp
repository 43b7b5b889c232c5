// Installing plug-ins beside the shell tools that do the same work, in the same run:
// - a verified download of a 50 MB release through the catalogue client (redirect, stream to
//   disk, SHA-256 as bytes arrive) beside `curl -L -o` of the same address followed by
//   `sha256sum`, from one TLS server in another process (bench/plugin-install-server.py);
// - installing a folder of 1,000 files, 20 MB in all, reload included, beside `cp -r` of it;
// - installing the same plug-in as a package (check, unpack, install) beside `unzip -q` and
//   `cp -r`.
// Targets: download ≤ 1.0 × curl + sha256sum; folder ≤ 1.5 × cp -r; package ≤ 1.0 × unzip + cp.

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginArchive.h"
#include "Core/Plugins/PluginCatalogClient.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Core/Plugins/Sha256Stream.h"
#include "Platform/FileOperations.h"

#include "TestCertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

// With the folder entries of the plug-in and its "lib", a package of 1,000 entries, the most allowed.
constexpr int fileCount = 996;
// 996 files of 20,000 bytes come to 19.92 MB, the 20 MB folder that the install and copy
// benchmarks share.
constexpr qint64 fileBytes = 20'000;

// The file is closed when the QFile goes out of scope on return, so the bytes are written out
// before zip, python3 or curl is started on them.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Blocks until the program ends, without running this program's event loop, and returns true only
// for a normal exit with code 0 within 120 seconds. A program that cannot be started counts as a
// failure too. With an empty folder the child works in this process's own directory.
bool run(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Text that compresses as source code does, not to nothing.
QByteArray filler(qint64 size, quint32 seed)
{
    // The same seed gives the same bytes in every run, so results can be compared; the plug-in's
    // files pass their index as seed and so differ from one another.
    QRandomGenerator random(seed);
    QByteArray bytes;
    bytes.reserve(size);
    // Whole lines are added until the size is reached. A line has at most 29 bytes, so the text
    // ends up to 28 bytes too long and is then cut to the exact size.
    while (bytes.size() < size)
        bytes += "let value" + QByteArray::number(random.bounded(100'000)) + " = " + QByteArray::number(random.generate()) + ";\n";
    bytes.truncate(size);
    return bytes;
}

// What the four install benchmarks share: a plug-in folder, the same plug-in zipped, and a manager
// that installs into a Plugins folder beside them. The order in the constructor matters, as zip
// packs what is already on disk.
struct InstallBench {
    InstallBench()
    {
        source = folder.filePath(u"Big.halvenorplugin"_qs);
        QDir().mkpath(source + u"/lib"_qs);
        writeBytes(source + u"/manifest.json"_qs, R"({"id": "org.example.big", "name": "Big"})");
        writeBytes(source + u"/main.js"_qs, "halvenor.log('big');\n");
        for (int index = 0; index < fileCount; ++index)
            writeBytes(source + u"/lib/part%1.js"_qs.arg(index), filler(fileBytes, quint32(index)));
        package = folder.filePath(u"big.halvenorplugin.zip"_qs);
        // Zipping from the parent folder makes each entry's name begin with Big.halvenorplugin/,
        // the path that BM_UnzipAndCopyPackage copies from after unpacking.
        run(u"zip"_qs, {u"-qr"_qs, package, u"Big.halvenorplugin"_qs}, folder.path());

        PluginManager::Setup setup;
        setup.directory = folder.filePath(u"Plugins"_qs);
        setup.defaults = &PluginPreferences::defaultsForWindow(false);
        setup.secrets = std::make_shared<MemorySecretStore>();
        setup.storeDirectory = folder.filePath(u"PluginData"_qs);
        manager = new PluginManager(setup);
        manager->reload();
    }

    // Where an installed copy lands, whether it came from the folder or the package. It must match
    // the manager's directory plus the name of the source folder, or the install benchmarks would
    // no longer clear the previous copy.
    QString installed() const { return folder.filePath(u"Plugins/Big.halvenorplugin"_qs); }

    QTemporaryDir folder;
    QString source;
    QString package;
    // Never destroyed: its script engines may not outlive the application object, which goes
    // before the statics do.
    PluginManager *manager = nullptr;
};

// Built on the first call, so a run filtered to the downloads writes none of these files. The
// benchmarks call it before their loop, which keeps the set-up out of the times.
InstallBench &installBench()
{
    static InstallBench bench;
    return bench;
}

void BM_InstallFolder(benchmark::State &state)
{
    InstallBench &bench = installBench();
    for (auto _ : state) {
        // Removing the last iteration's copy is not timed. The first pass may find nothing to
        // remove, so the result is ignored.
        state.PauseTiming();
        (void)FileOperations::removeRecursively(bench.installed());
        state.ResumeTiming();
        if (!bench.manager->install(bench.source, true))
            state.SkipWithError("the install failed");
    }
}

void BM_CopyFolderWithCp(benchmark::State &state)
{
    InstallBench &bench = installBench();
    const QString copy = bench.folder.filePath(u"copy"_qs);
    for (auto _ : state) {
        // The target must be gone first: cp -r into an existing folder would put the source inside
        // it, as copy/Big.halvenorplugin, instead of making the copy afresh.
        state.PauseTiming();
        (void)FileOperations::removeRecursively(copy);
        state.ResumeTiming();
        if (!run(u"cp"_qs, {u"-r"_qs, bench.source, copy}))
            state.SkipWithError("cp failed");
    }
}

void BM_InstallPackage(benchmark::State &state)
{
    InstallBench &bench = installBench();
    for (auto _ : state) {
        state.PauseTiming();
        (void)FileOperations::removeRecursively(bench.installed());
        state.ResumeTiming();
        // Preparing and installing are both timed. The prepared package stays in scope until the
        // install returns, since bundlePath() is taken from it.
        const auto prepared = PluginArchive::prepare(bench.package);
        if (!prepared) {
            // Kept by pointer until the report is written.
            static std::string refusal;
            refusal = prepared.error().message().toStdString();
            state.SkipWithError(refusal.c_str());
            break;
        }
        if (!bench.manager->install(prepared->bundlePath(), true))
            state.SkipWithError("the install failed");
    }
}

void BM_UnzipAndCopyPackage(benchmark::State &state)
{
    InstallBench &bench = installBench();
    const QString unpacked = bench.folder.filePath(u"unpacked"_qs);
    const QString copy = bench.folder.filePath(u"copy"_qs);
    for (auto _ : state) {
        // Both targets are cleared: unzip asks before it replaces existing files, and cp would
        // nest its copy. The copy folder is also the one BM_CopyFolderWithCp leaves behind.
        state.PauseTiming();
        (void)FileOperations::removeRecursively(unpacked);
        (void)FileOperations::removeRecursively(copy);
        state.ResumeTiming();
        if (!run(u"unzip"_qs, {u"-q"_qs, bench.package, u"-d"_qs, unpacked})
            || !run(u"cp"_qs, {u"-r"_qs, unpacked + u"/Big.halvenorplugin"_qs, copy}))
            state.SkipWithError("unzip or cp failed");
    }
}

// The site in another process, and the release it serves.
struct DownloadBench {
    DownloadBench()
    {
        const TestCertificates::Leaf leaf = authority.issue({u"DNS:localhost"_qs, u"IP:127.0.0.1"_qs});
        writeBytes(folder.filePath(u"ca.pem"_qs), authority.certificate.toPem());
        writeBytes(folder.filePath(u"leaf.pem"_qs), leaf.certificate.toPem());
        writeBytes(folder.filePath(u"key.pem"_qs), leaf.key.toPem());
        const QByteArray body = filler(PluginCatalogRelease::largestSize, 7);
        writeBytes(folder.filePath(u"release.zip"_qs), body);
        Sha256Stream digest;
        digest.add(body);
        // The certificate, key and release must be on disk before this, as the server gets only
        // their paths.
        server.start(u"python3"_qs, {QStringLiteral(HALVENOR_BENCH_DIR "/plugin-install-server.py"), folder.filePath(u"leaf.pem"_qs),
                                     folder.filePath(u"key.pem"_qs), folder.filePath(u"release.zip"_qs)});
        server.waitForReadyRead(10'000);
        // The first line the server prints is its port, which the download address and the site
        // below are built from.
        port = server.readLine().trimmed().toInt();
        release.version = u"1.0.0"_qs;
        release.sizeBytes = body.size();
        release.sha256 = digest.finish().value_or(QString());
        release.downloadURL = QUrl(u"https://localhost:%1/download/plugins/big/1.0.0"_qs.arg(port));
        site.catalogHost = u"localhost"_qs;
        site.downloadHost = u"127.0.0.1"_qs;
        site.port = port;
        // The client is given the test authority directly; curl gets the same one through ca.pem.
        site.extraAuthorities = {authority.certificate};
    }
    ~DownloadBench()
    {
        // This runs before the members are destroyed, so the server has ended by the time the
        // temporary folder with its files is removed.
        server.kill();
        server.waitForFinished();
    }

    TestCertificates::Authority authority = TestCertificates::makeAuthority();
    QTemporaryDir folder;
    QProcess server;
    int port = 0;
    PluginCatalogRelease release;
    PluginCatalogSite site;
};

DownloadBench &downloadBench()
{
    static DownloadBench bench;
    return bench;
}

void BM_DownloadVerifiedRelease(benchmark::State &state)
{
    DownloadBench &bench = downloadBench();
    const PluginCatalogClient client(bench.site);
    for (auto _ : state) {
        // Empty means no answer yet, which differs from false, a refused download. The callback
        // writes to this local by reference, so the loop below must not be left before it is set.
        std::optional<bool> verified;
        client.download(bench.release, [&verified](const auto &archive) { verified = archive.has_value(); });
        while (!verified)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!*verified)
            state.SkipWithError("the download was refused");
    }
    state.SetBytesProcessed(state.iterations() * bench.release.sizeBytes);
}

void BM_DownloadWithCurlAndSha256sum(benchmark::State &state)
{
    DownloadBench &bench = downloadBench();
    const QString file = bench.folder.filePath(u"curl.zip"_qs);
    for (auto _ : state) {
        // With --fail an HTTP error ends curl with a failure, so an error page is not timed as a
        // download. sha256sum runs only after curl has succeeded.
        if (!run(u"curl"_qs, {u"--silent"_qs, u"--fail"_qs, u"-L"_qs, u"--cacert"_qs, bench.folder.filePath(u"ca.pem"_qs),
                              u"-o"_qs, file, bench.release.downloadURL.toString()})
            || !run(u"sha256sum"_qs, {file}))
            state.SkipWithError("curl or sha256sum failed");
    }
    state.SetBytesProcessed(state.iterations() * bench.release.sizeBytes);
}

} // namespace

// Wall time is used because the shell tools work in child processes, whose time would not show in
// this process's own CPU time.
BENCHMARK(BM_DownloadVerifiedRelease)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadWithCurlAndSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstallFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFolderWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstallPackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipAndCopyPackage)->Unit(benchmark::kMillisecond)->UseRealTime();
