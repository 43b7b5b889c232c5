// What a plug-in costs on disk, each beside a command-line tool doing the same in the same run
// (the tool's process start included, the fastest of its runs):
// - preparePackage: a package of 1,000 entries and 20 MB expanded (central-directory scan,
//   extraction, tree walk, reading the plug-in) beside `unzip -q` of the same file (x_unzip);
// - listPlugins: listing a folder of 200 plug-ins (manifests decoded, scripts checked) beside
//   `cat` of their 200 manifests (x_cat);
// - storeWrite: the debounced write of a full 4 MiB store (a copy of the table encoded and
//   written atomically on the store's queue) beside `cp` and `sync` of a 4 MiB file
//   (x_cp_sync); main_ms is what the main thread pays for the copy of the table, which it makes
//   on its next change (main_share, of the write).

#include "Core/Plugins/PluginArchive.h"
#include "Core/Plugins/PluginDirectory.h"
#include "Core/Plugins/PluginStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double millisecondsSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The fastest of `runs` runs of `program`, process start included, with `prepare` before each
// (not timed); -1 when the program is missing or fails.
template<typename Prepare>
double toolMilliseconds(const QString &program, const QStringList &arguments, int runs, Prepare prepare)
{
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return -1;
    double best = 1e12;
    for (int run = 0; run < runs; ++run) {
        prepare();
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(found, arguments);
        if (!process.waitForFinished(120'000) || process.exitCode() != 0)
            return -1;
        best = std::min(best, millisecondsSince(timer));
    }
    return best;
}

// Text that deflates about as well as scripts do.
QByteArray scriptLikeBytes(qsizetype size, int seed)
{
    QByteArray bytes;
    bytes.reserve(size + 80);
    for (int line = 0; bytes.size() < size; ++line)
        bytes += "export function helper" + QByteArray::number(seed) + "_" + QByteArray::number(line)
               + "(value) { return value * " + QByteArray::number((line * 7919 + seed) % 1000) + "; }\n";
    bytes.truncate(size);
    return bytes;
}

QString writeLargePackage(const QString &folder)
{
    const QString path = folder + QStringLiteral("/large.halvenorplugin.zip");
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    std::vector<QByteArray> contents;
    contents.reserve(1000);
    contents.push_back(R"({"id": "com.example.large", "name": "Large"})");
    contents.push_back("export {};\n");
    zip_dir_add(archive, "Large.halvenorplugin/", ZIP_FL_ENC_UTF_8);
    const auto add = [archive](const char *name, const QByteArray &bytes) {
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    };
    add("Large.halvenorplugin/manifest.json", contents[0]);
    add("Large.halvenorplugin/main.js", contents[1]);
    // Ten folders and 987 more files, 1,000 entries and about 20 MB in all.
    for (int entry = 0; entry < 987; ++entry) {
        if (entry % 100 == 0)
            zip_dir_add(archive, QByteArray("Large.halvenorplugin/lib" + QByteArray::number(entry / 100) + "/").constData(), ZIP_FL_ENC_UTF_8);
        contents.push_back(scriptLikeBytes(20'000'000 / 990, entry));
        add(QByteArray("Large.halvenorplugin/lib" + QByteArray::number(entry / 100) + "/file" + QByteArray::number(entry) + ".js").constData(),
            contents.back());
    }
    return zip_close(archive) == 0 ? path : QString();
}

void preparePackage(benchmark::State &state)
{
    QTemporaryDir folder;
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    const QString package = writeLargePackage(folder.path());
    if (package.isEmpty()) {
        state.SkipWithError("the package could not be written");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::expected<PreparedPluginArchive, PluginArchiveError> prepared = PluginArchive::prepare(package);
        times.push_back(millisecondsSince(timer));
        if (!prepared) {
            state.SkipWithError(qPrintable(prepared.error().message()));
            return;
        }
        state.PauseTiming();
        {
            const PreparedPluginArchive released = std::move(*prepared);
        }
        state.ResumeTiming();
    }
    const QString unpacked = folder.path() + QStringLiteral("/unzip");
    const double unzip = toolMilliseconds(QStringLiteral("unzip"), {QStringLiteral("-q"), package, QStringLiteral("-d"), unpacked}, 5,
                                          [&unpacked] { QDir(unpacked).removeRecursively(); });
    const double ours = median(times);
    state.counters["prepare_ms"] = ours;
    if (unzip > 0) {
        state.counters["unzip_ms"] = unzip;
        state.counters["x_unzip"] = ours / unzip;
    }
    std::printf("prepare: median %.1f ms (min %.1f, max %.1f), unzip -q %.1f ms\n", ours, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), unzip);
}

void listPlugins(benchmark::State &state)
{
    QTemporaryDir folder;
    QStringList manifests;
    for (int plugin = 0; plugin < 200; ++plugin) {
        const QString bundle = folder.path() + QStringLiteral("/plugin%1.halvenorplugin").arg(plugin, 3, 10, QLatin1Char('0'));
        QDir().mkpath(bundle);
        QFile manifest(bundle + QStringLiteral("/manifest.json"));
        manifest.open(QIODevice::WriteOnly);
        manifest.write(QStringLiteral(R"({"id": "com.example.p%1", "name": "Plugin %1", "version": "1.0", "hosts": ["api.example.net"],
  "secrets": [{"name": "token", "host": "api.example.net"}], "git": "write", "description": "A plug-in for the benchmark."})")
                           .arg(plugin)
                           .toUtf8());
        manifests << manifest.fileName();
        QFile script(bundle + QStringLiteral("/main.js"));
        script.open(QIODevice::WriteOnly);
        script.write(scriptLikeBytes(4000, plugin));
    }
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const PluginDirectory::Listing listing = PluginDirectory::bundles(folder.path());
        times.push_back(millisecondsSince(timer));
        if (listing.loaded.size() != 200) {
            state.SkipWithError("not every plug-in loaded");
            return;
        }
    }
    const double cat = toolMilliseconds(QStringLiteral("cat"), manifests, 20, [] {});
    const double ours = median(times);
    state.counters["list_ms"] = ours;
    if (cat > 0) {
        state.counters["cat_ms"] = cat;
        state.counters["x_cat"] = ours / cat;
    }
    std::printf("list: median %.2f ms (min %.2f, max %.2f), cat %.2f ms\n", ours, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), cat);
}

void storeWrite(benchmark::State &state)
{
    QTemporaryDir folder;
    PluginStore store(QStringLiteral("com.example.full"), folder.path());
    // Sixteen values of 256 KiB less a little, so that the store is at its 4 MiB limit.
    const qsizetype valueLength = (PluginStore::largestTotal - 16 * 4) / 16;
    for (int key = 0; key < 16; ++key)
        store.set(QString(valueLength, QLatin1Char('a' + key)), QStringLiteral("k%1").arg(key, 3, 10, QLatin1Char('0')));
    std::vector<double> writes;
    std::vector<double> copies;
    int change = 0;
    for (auto _ : state) {
        // The change whose write is timed; it also pays for the copy the previous write kept.
        QElapsedTimer main;
        main.start();
        store.set(QString(valueLength, QLatin1Char('A' + change++ % 26)), QStringLiteral("k000"));
        copies.push_back(millisecondsSince(main));
        QElapsedTimer timer;
        timer.start();
        store.waitForWrites();
        writes.push_back(millisecondsSince(timer));
    }
    const QString source = store.filePath();
    const QString copy = folder.path() + QStringLiteral("/copy.json");
    const double cpSync = toolMilliseconds(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""), source, copy},
                                           10, [&copy] { QFile::remove(copy); });
    const double write = median(writes);
    const double mainThread = median(copies);
    state.counters["write_ms"] = write;
    state.counters["main_ms"] = mainThread;
    state.counters["main_share"] = mainThread / write;
    if (cpSync > 0) {
        state.counters["cp_sync_ms"] = cpSync;
        state.counters["x_cp_sync"] = write / cpSync;
    }
    std::printf("store: write median %.1f ms (min %.1f, max %.1f), main thread %.2f ms, cp + sync %.1f ms\n", write,
                *std::min_element(writes.begin(), writes.end()), *std::max_element(writes.begin(), writes.end()), mainThread, cpSync);
}

} // namespace

BENCHMARK(preparePackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(listPlugins)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(storeWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
