// What reading a ".code-workspace" file costs, on the worker that reads it: parsing a file of
// a million keys (37 MB, most under "settings") as JSON5 and letting the value go, and the
// whole read as the window takes it (parse, decode, folders resolved). Neither runs on the
// main thread any more; their time is how long the window waits for the folders.

#include "BenchCorpus.h"

#include "Core/Folders/WorkspaceFileFormat.h"
#include "Platform/Json5.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

namespace {

QByteArray millionKeyWorkspace()
{
    QByteArray text = "{\n  \"folders\": [{\"path\": \".\"}],\n  \"settings\": {\n";
    for (int key = 0; key < 1'000'000; ++key)
        text += "    \"some.setting.key" + QByteArray::number(key) + "\": " + QByteArray::number(key) + (key + 1 < 1'000'000 ? ",\n" : "\n");
    return text + "  }\n}\n";
}

const QByteArray &millionKeyText()
{
    static const QByteArray text = millionKeyWorkspace();
    return text;
}

void parseMillionKeyWorkspace(benchmark::State &state)
{
    const QByteArray &text = millionKeyText();
    for (auto _ : state) {
        auto value = Json5::parse(text);
        if (!value)
            state.SkipWithError("the file did not parse");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(parseMillionKeyWorkspace)->Unit(benchmark::kMillisecond)->Iterations(3);

void readMillionKeyWorkspaceFile(benchmark::State &state)
{
    const QString path = BenchCorpus::privateHome().path() + QStringLiteral("/million.code-workspace");
    QFile file(path);
    if (!file.exists() && (!file.open(QIODevice::WriteOnly) || file.write(millionKeyText()) < 0)) {
        state.SkipWithError("the file was not written");
        return;
    }
    file.close();
    for (auto _ : state) {
        auto opened = WorkspaceFileFormat::read(QUrl::fromLocalFile(path));
        if (!opened || opened->folders.isEmpty())
            state.SkipWithError("the file was not read");
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(readMillionKeyWorkspaceFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
