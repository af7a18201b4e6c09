// Round trips of one request over a number of connections to an endpoint
// on 127.0.0.1: each connection keeps exactly one request in flight and
// sends the next when the reply arrives. Bounded by a count and a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace gateway_bench {

struct LoadSettings {
  uint16_t port = 0;
  int connections = 1;
  int threads = 1;  // of the client's loop
  uint64_t maxRoundTrips = 100000;
  std::chrono::milliseconds maxTime{2000};
  std::string request;
};

struct LoadResult {
  bool ok = false;  // every connection opened and finished
  uint64_t roundTrips = 0;
  double perSecond = 0;
  double p50Micros = 0;
  double p99Micros = 0;
};

LoadResult RunLoad(const LoadSettings& settings);

}  // namespace gateway_bench
