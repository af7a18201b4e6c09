// Cost of turning one request text into its reply text.
#include <benchmark/benchmark.h>

#include <string>

#include "protocol/dispatcher.h"
#include "tests/fakes/key_library_fake.h"

namespace {

void Dispatch(benchmark::State& state, const std::string& text) {
  fake::Reset();
  size_t bytes = 0;
  for (auto _ : state) {
    protocol::CommandRequest request(text);
    std::string reply = protocol::DispatchRequest(request);
    bytes += reply.size();
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(int64_t(bytes));
  fake::Reset();
}

void BM_GetVersion(benchmark::State& state) {
  Dispatch(state, "x|y|{\"FunctionType\":\"GetVersion\",\"Random\":12345}");
}
BENCHMARK(BM_GetVersion);

// A relayed command: the key index read, the library called, the result
// masked and the members added. The fake records each call, so it is reset
// now and then to keep its memory flat.
void BM_RelayedFind(benchmark::State& state) {
  const std::string text =
      "x|y|{\"FunctionType\":\"DorelFind\",\"Index\":0,\"Random\":12345}";
  fake::Reset();
  int64_t n = 0;
  for (auto _ : state) {
    protocol::CommandRequest request(text);
    std::string reply = protocol::DispatchRequest(request);
    benchmark::DoNotOptimize(reply);
    if (++n % 4096 == 0) {
      state.PauseTiming();
      fake::Reset();
      state.ResumeTiming();
    }
  }
  fake::Reset();
}
BENCHMARK(BM_RelayedFind);

}  // namespace

BENCHMARK_MAIN();
