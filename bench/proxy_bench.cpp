// What asking the system for a request's proxies costs (libproxy, with no
// proxy set in the environment or a desktop), next to the 1 KB GET of the
// same group: once per request on a session that has asked before, and the
// first question of a new session, which makes the session's libproxy
// factory and its thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "bench/probe_bench.h"
#include "platform/wininet/internal/system_proxies.h"

namespace dravenlok::bench {

namespace {

constexpr std::chrono::milliseconds kWait{60000};

bool Direct(const std::optional<std::vector<std::string>>& answer)
{
    return answer && answer->size() == 1 && answer->front() == "direct://";
}

}  // namespace

void RegisterProxyBenchmarks(const std::string& group, const std::string& url)
{
    benchmark::RegisterBenchmark((group + "/system_proxy_ask").c_str(),
                                 [url](benchmark::State& state) {
                                     wininet::SystemProxies proxies;
                                     if (!Direct(proxies.For(url, kWait))) {
                                         state.SkipWithError("a proxy is set");
                                         return;
                                     }
                                     for (auto _ : state) {
                                         if (!Direct(proxies.For(url, kWait))) {
                                             state.SkipWithError("not direct");
                                             break;
                                         }
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((group + "/system_proxy_new_session").c_str(),
                                 [url](benchmark::State& state) {
                                     for (auto _ : state) {
                                         const auto proxies = std::make_unique<wininet::SystemProxies>();
                                         if (!Direct(proxies->For(url, kWait))) {
                                             state.SkipWithError("not direct");
                                             break;
                                         }
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

}  // namespace dravenlok::bench
