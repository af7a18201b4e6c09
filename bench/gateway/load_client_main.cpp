// Compares the gateway (port 8189) with the bare echo endpoint: "GetVersion"
// round trips per second and their p50/p99 latency on 1 and on 100
// connections, each as a ratio of the echo endpoint's. Both servers must be
// running on this machine already (run.sh starts them). The two are
// measured in turns, and each shows its best turn: on a shared machine the
// others' load only ever slows a turn down.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/gateway/load_run.h"

namespace {

using gateway_bench::LoadResult;
using gateway_bench::LoadSettings;
using gateway_bench::RunLoad;

constexpr int kTurns = 5;

LoadResult Best(const std::vector<LoadResult>& turns) {
  return *std::max_element(
      turns.begin(), turns.end(),
      [](const auto& a, const auto& b) { return a.perSecond < b.perSecond; });
}

void PrintRow(int connections, const char* what, const LoadResult& r) {
  std::printf("%11d  %-8s  %12.0f  %8.1f  %8.1f\n", connections, what,
              r.perSecond, r.p50Micros, r.p99Micros);
}

}  // namespace

int main(int argc, char** argv) {
  const uint16_t echoPort =
      static_cast<uint16_t>(argc > 1 ? std::atoi(argv[1]) : 8190);
  const struct {
    int connections;
    int threads;
    uint64_t roundTrips;
    std::chrono::milliseconds time;
  } scenarios[] = {
      {1, 1, 50000, std::chrono::milliseconds(1500)},
      {100, 4, 200000, std::chrono::milliseconds(2000)},
  };

  std::printf("connections  endpoint  round trips/s    p50 us    p99 us\n");
  bool ok = true;
  for (const auto& s : scenarios) {
    LoadSettings settings;
    settings.connections = s.connections;
    settings.threads = s.threads;
    settings.request = "0|0|{\"FunctionType\":\"GetVersion\",\"Random\":1}";
    std::vector<LoadResult> gateway, echo;
    for (int i = -1; i < kTurns; ++i) {  // -1: warm-up, not counted
      settings.maxRoundTrips = i < 0 ? s.roundTrips / 10 : s.roundTrips;
      settings.maxTime = i < 0 ? s.time / 10 : s.time;
      settings.port = 8189;
      const LoadResult g = RunLoad(settings);
      settings.port = echoPort;
      const LoadResult e = RunLoad(settings);
      ok = ok && g.ok && e.ok;
      if (i >= 0) {
        gateway.push_back(g);
        echo.push_back(e);
      }
    }
    const LoadResult g = Best(gateway), e = Best(echo);
    PrintRow(s.connections, "gateway", g);
    PrintRow(s.connections, "echo", e);
    std::printf("%11d  %-8s  %12.2f  %8.2f  %8.2f\n", s.connections, "ratio",
                g.perSecond / e.perSecond, g.p50Micros / e.p50Micros,
                g.p99Micros / e.p99Micros);
  }
  if (!ok) std::fprintf(stderr, "some connections failed or timed out\n");
  return ok ? 0 : 1;
}
