// The model proxy's listener lookup, in-process from /proc, on the port that bench/model-proxy
// has the stand-in proxy listen on (MODEL_PROXY_PORT); bench/model-proxy times lsof and ss on
// the same listener beside it.

#include "Core/Proxy/ProxyProbes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

int benchPort()
{
    const char *port = std::getenv("MODEL_PROXY_PORT");
    return port ? std::atoi(port) : 0;
}

void BM_ListenerLookup(benchmark::State &state)
{
    const int port = benchPort();
    if (!ProxyProbes::listenerPID(port)) {
        state.SkipWithError("nothing listens on MODEL_PROXY_PORT");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ProxyProbes::listenerPID(port));
}
BENCHMARK(BM_ListenerLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IsListening(benchmark::State &state)
{
    const int port = benchPort();
    for (auto _ : state)
        benchmark::DoNotOptimize(ProxyProbes::isListening(port));
}
BENCHMARK(BM_IsListening)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
