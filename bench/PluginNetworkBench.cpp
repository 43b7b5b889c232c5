// Plug-in network requests beside curl on the same URLs of a local TLS server, in the same run,
// and a credential read from the keyring beside `secret-tool lookup` of the same item.
// Targets: a 5 MB fetch ≤ 1.5 × curl; 100 sequential 1 KB fetches ≤ 1.5 × curl fetching the
// same 100 URLs in one invocation; a credential read ≤ `secret-tool lookup`. The keyring pair
// runs only inside a session with a keyring (bench/plugin-network starts a private one).

#include "Core/Plugins/KeychainSecretStore.h"
#include "Core/Plugins/PluginManifest.h"
#include "Core/Plugins/PluginNetworkAccess.h"
#include "Core/Plugins/PluginNetworkSession.h"

#include "LocalTlsServer.h"
#include "TestCertificates.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The server, the plug-in's network access and a CA file for curl, made once for every benchmark.
struct NetworkBench {
    // The members' initialisers have run before this body, so the authority exists and its
    // certificate can be written out for curl.
    NetworkBench()
    {
        manifest.id = u"com.example.bench"_qs;
        manifest.name = u"Bench"_qs;
        manifest.hosts = {u"127.0.0.1"_qs};
        handlers.networkAllowed = [] { return true; };
        caFile = folder.filePath(u"ca.pem"_qs);
        QFile file(caFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(authority.certificate.toPem());
    }

    // The address uses the IP that the server's certificate is issued for and that the manifest
    // lists as its host.
    QString url(const QString &path) const { return u"https://127.0.0.1:"_qs + QString::number(server.port()) + path; }

    // Runs the event loop (the server lives on it) until `done`.
    static void spinUntil(const std::function<bool()> &done)
    {
        // The condition is checked before each pass, so one that already holds returns at once.
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    // True only if the request was started, got an answer and that answer has status 200.
    bool fetch(const QString &path)
    {
        std::optional<PluginNetworkAccess::Outcome> outcome;
        const auto started = access.fetch(&manifest, handlers, QVariantMap {{u"url"_qs, url(path)}},
                                          [&outcome](const PluginNetworkAccess::Outcome &answer) { outcome = answer; });
        // A request that was refused or not started returns here, without waiting for an answer.
        if (!started || !*started)
            return false;
        spinUntil([&outcome] { return outcome.has_value(); });
        // Two layers are opened in order: the optional, filled by now, and then the outcome
        // itself, which has a status only if the fetch succeeded.
        return *outcome && (*outcome)->value(u"status"_qs).toInt() == 200;
    }

    // One curl process fetches all the paths. Each URL needs its own --output, or its body would
    // go to standard output; 100 paths make 4 + 300 = 304 arguments.
    bool curl(const QStringList &paths)
    {
        QStringList arguments = {u"--silent"_qs, u"--fail"_qs, u"--cacert"_qs, caFile};
        for (const QString &path : paths)
            arguments << u"--output"_qs << u"/dev/null"_qs << url(path);
        QProcess process;
        process.start(u"curl"_qs, arguments);
        // Blocking in waitForFinished would stop the event loop that the server answers from, and
        // curl would wait for a reply that could not come.
        spinUntil([&process] { return process.state() == QProcess::NotRunning; });
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // The order of these members matters: the server and the session use the authority, the
    // server's handler picks between the two responses, and the access is built on the session.
    TestCertificates::Authority authority = TestCertificates::makeAuthority();
    QByteArray large = LocalTlsServer::response(200, {{"Content-Type", "text/plain"}}, QByteArray(5 * 1024 * 1024, 'a'));
    QByteArray small = LocalTlsServer::response(200, {{"Content-Type", "text/plain"}}, QByteArray(1024, 'a'));
    // Both responses are built beforehand, so a request costs no assembly. A path that does not
    // start with /large, such as /small/42, gets the 1 KB body.
    LocalTlsServer server {authority.issue({u"IP:127.0.0.1"_qs}), [this](const LocalTlsServer::Request &request) {
                               return std::optional(request.path.startsWith("/large") ? large : small);
                           }};
    PluginNetworkSession session {{authority.certificate}};
    PluginNetworkAccess access {session};
    PluginManifest manifest;
    PluginCredentialsHandlers handlers;
    QTemporaryDir folder;
    QString caFile;
};

NetworkBench &networkBench()
{
    static NetworkBench bench;
    return bench;
}

// A hundred different paths, /small/0 to /small/99, the same list for the plug-in's fetches and
// for curl.
QStringList smallPaths()
{
    QStringList paths;
    for (int index = 0; index < 100; ++index)
        paths << u"/small/"_qs + QString::number(index);
    return paths;
}

void BM_FetchFiveMegabytes(benchmark::State &state)
{
    NetworkBench &bench = networkBench();
    for (auto _ : state)
        if (!bench.fetch(u"/large"_qs))
            state.SkipWithError("the fetch failed");
    // Counts the bodies alone, without headers or TLS overhead, as the curl benchmark does.
    state.SetBytesProcessed(state.iterations() * 5 * 1024 * 1024);
}
BENCHMARK(BM_FetchFiveMegabytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlFiveMegabytes(benchmark::State &state)
{
    NetworkBench &bench = networkBench();
    for (auto _ : state)
        if (!bench.curl({u"/large"_qs}))
            state.SkipWithError("curl failed (is it installed?)");
    state.SetBytesProcessed(state.iterations() * 5 * 1024 * 1024);
}
BENCHMARK(BM_CurlFiveMegabytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each fetch waits for its answer before the next begins, so requests never overlap.
void BM_FetchHundredSmallInTurn(benchmark::State &state)
{
    NetworkBench &bench = networkBench();
    const QStringList paths = smallPaths();
    for (auto _ : state)
        for (const QString &path : paths)
            if (!bench.fetch(path))
                state.SkipWithError("a fetch failed");
}
BENCHMARK(BM_FetchHundredSmallInTurn)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process start is paid once per hundred URLs, not once per URL.
void BM_CurlHundredSmallInOneRun(benchmark::State &state)
{
    NetworkBench &bench = networkBench();
    const QStringList paths = smallPaths();
    for (auto _ : state)
        if (!bench.curl(paths))
            state.SkipWithError("curl failed (is it installed?)");
}
BENCHMARK(BM_CurlHundredSmallInOneRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The keyring pair: one stored credential, read by the store and by secret-tool.
const PluginSecret &benchCredential()
{
    static const PluginSecret secret {u"token"_qs, u"Bench Token"_qs, u"Authorization"_qs, u"Bearer "_qs, u"127.0.0.1"_qs};
    return secret;
}

// Only the variable's presence counts; its value is not read, and an empty one is enough.
bool keyringSession()
{
    return qEnvironmentVariableIsSet("HALVENOR_BENCH_KEYRING");
}

void BM_CredentialReadFromKeyring(benchmark::State &state)
{
    // Checked before the store is made, so nothing is written to a keyring outside such a session.
    if (!keyringSession()) {
        state.SkipWithError("needs a private keyring: run bench/plugin-network");
        return;
    }
    KeychainSecretStore store;
    // The credential is stored once before the loop, so only reads are timed.
    if (!store.set(u"bench-value"_qs, u"com.example.bench"_qs, benchCredential())) {
        state.SkipWithError("the keyring refused the credential");
        return;
    }
    for (auto _ : state)
        if (store.value(u"com.example.bench"_qs, benchCredential()) != u"bench-value"_qs)
            state.SkipWithError("the read found no value");
}
BENCHMARK(BM_CredentialReadFromKeyring)->Unit(benchmark::kMillisecond)->UseRealTime();

// Looks up the item that BM_CredentialReadFromKeyring stores, and so is registered after it.
void BM_SecretToolLookup(benchmark::State &state)
{
    if (!keyringSession()) {
        state.SkipWithError("needs a private keyring: run bench/plugin-network");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        // The service ends in the plug-in's id and the account is the credential's first field,
        // token; both must match what the store wrote.
        process.start(u"secret-tool"_qs, {u"lookup"_qs, u"service"_qs, u"com.halvenor.plugin-secret:com.example.bench"_qs,
                                          u"account"_qs, u"token"_qs});
        process.waitForFinished();
        // The comparison is exact, so no output, as from a tool that did not start, counts as a
        // failure.
        if (process.readAll() != "bench-value")
            state.SkipWithError("secret-tool found no value");
    }
}
BENCHMARK(BM_SecretToolLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
