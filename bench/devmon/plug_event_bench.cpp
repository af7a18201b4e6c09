// From a bus entry appearing to the key event arriving at every connected
// WebSocket client: the bus watcher, the monitor's window thread and the
// gateway's broadcast together, against the same sends from a bare
// websocketpp endpoint. All on loopback in one process.
//
// Each iteration times one arrival; the removal that follows is left out
// of the timing. p50/p99 are over the iterations, in microseconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>
#include <websocketpp/server.hpp>

#include "devmon/autorun_launch.h"
#include "devmon/device_change_window.h"
#include "gateway/broadcast.h"
#include "gateway/registry.h"
#include "gateway/server.h"
#include "gateway/server_run.h"
#include "platform/hid_bus.h"
#include "platform/machine_root.h"
#include "platform/threads.h"
#include "platform/window_messages.h"
#include "protocol/events.h"
#include "tests/fakes/key_library_fake.h"

// The key's find is scripted to fail, so an arrival ends after its event:
// no launch is reached. These stand in for the launch at link time.
namespace devmon {
bool LaunchAutoRunUrl(const char*, int32_t) { return false; }
bool RunInConsoleSession(bool, const char*, const char*) { return false; }
}  // namespace devmon

namespace {

using Clock = std::chrono::steady_clock;
using Client = websocketpp::client<websocketpp::config::asio_client>;
using BareServer = websocketpp::server<websocketpp::config::asio>;

constexpr uint16_t kGatewayPort = 8191;
constexpr uint16_t kBarePort = 8192;

void Wait(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "devmon_bench: timed out\n");
      std::abort();
    }
    std::this_thread::yield();
  }
}

// Connections that count every message they receive, on loop threads of
// their own.
class ClientPool {
 public:
  ClientPool(uint16_t port, int count) {
    client_.clear_access_channels(websocketpp::log::alevel::all);
    client_.clear_error_channels(websocketpp::log::elevel::all);
    client_.init_asio();
    client_.start_perpetual();
    client_.set_open_handler([this](websocketpp::connection_hdl) { ++open_; });
    client_.set_message_handler(
        [this](websocketpp::connection_hdl, Client::message_ptr) {
          received_.fetch_add(1, std::memory_order_release);
        });
    for (auto& loop : loops_) loop = std::thread([this] { client_.run(); });
    const std::string uri = "ws://127.0.0.1:" + std::to_string(port) + "/";
    for (int i = 0; i < count; ++i) {
      websocketpp::lib::error_code ec;
      Client::connection_ptr con = client_.get_connection(uri, ec);
      if (ec) std::abort();
      hdls_.push_back(con->get_handle());
      client_.connect(con);
      // A few at a time, so that the listen backlog never overflows.
      if (i % 64 == 63) Wait([&] { return open_ == i + 1; });
    }
    Wait([&] { return open_ == count; });
  }

  ~ClientPool() {
    for (const auto& hdl : hdls_) {
      websocketpp::lib::error_code ec;
      client_.close(hdl, websocketpp::close::status::going_away, "", ec);
    }
    client_.stop_perpetual();
    for (auto& loop : loops_) loop.join();
  }

  uint64_t received() const {
    return received_.load(std::memory_order_acquire);
  }

 private:
  Client client_;
  std::atomic<int> open_{0};
  std::atomic<uint64_t> received_{0};
  std::vector<websocketpp::connection_hdl> hdls_;
  // Enough threads that reading 1,000 messages is not what is measured.
  std::thread loops_[4];
};

// The machine root, the gateway's server and the monitor, for the whole
// run.
class Service {
 public:
  Service() {
    char pattern[] = "/tmp/dorel-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
    setenv(platform::kMachineRootVariable, root_.c_str(), 1);
    if (!platform::MakePrivateDirectory(platform::hid_bus::BusDirectory())) {
      std::abort();
    }
    fake::Script("key_find", {1, {}});

    serverThread_ = std::thread([this] { run_.Run(); });
    window_.arrivalCallback = gateway::OnKeyInserted;
    window_.removalCallback = gateway::OnKeyRemoved;
    window_.callbackContext = &gateway_;
    window_.threadHandle = platform::CreateThread(
        nullptr, 0, devmon::DeviceWindowThread, &window_, 0, nullptr);
    Wait([this] { return window_.windowHandle != nullptr; });
    // Answered only inside the window's loop, which runs once the window
    // has registered for device notifications.
    platform::SendMessageW(window_.windowHandle, 0, 0, 0);

    const std::string entry =
        platform::hid_bus::EntryName(platform::hid_bus::DevicePath(
            platform::hid_bus::kKeyVendorNumber,
            platform::hid_bus::kKeyProductNumber, "bench"));
    entry_ = platform::hid_bus::BusDirectory() + "/" + entry;
    aside_ = platform::hid_bus::BusDirectory() + "/.bench.tmp";
  }

  ~Service() {
    platform::SendMessageW(window_.windowHandle, platform::WM_CLOSE, 0, 0);
    Wait([this] { return window_.threadHandle == nullptr; });
    run_.Stop();
    serverThread_.join();
    unlink(entry_.c_str());
    unlink(aside_.c_str());
    rmdir(platform::hid_bus::BusDirectory().c_str());
    rmdir(root_.c_str());
  }

  // A plug as the bus sees it: the entry, written aside, appears in one
  // step. Returns the moment it appeared.
  Clock::time_point Plug() {
    static uint64_t serial = 0;
    char text[18];
    std::snprintf(text, sizeof text, "%016llx\n",
                  static_cast<unsigned long long>(++serial));
    const int fd = open(aside_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0 || write(fd, text, 17) != 17) std::abort();
    close(fd);
    const auto appeared = Clock::now();
    if (rename(aside_.c_str(), entry_.c_str()) != 0) std::abort();
    return appeared;
  }
  void Pull() {
    if (unlink(entry_.c_str()) != 0) std::abort();
  }

 private:
  std::string root_;
  std::string entry_, aside_;
  gateway::Server server_;
  gateway::ServerRun run_{server_, kGatewayPort};
  std::thread serverThread_;
  gateway::CWebsockethppInc gateway_;
  devmon::CDeviceChangeWindow window_;
};

Service& TheService() {
  static Service service;
  return service;
}

// The baseline: a websocketpp server with the gateway's transport settings
// (no access log, TCP_NODELAY) that only collects its connections.
class BareEndpoint {
 public:
  BareEndpoint() {
    server_.clear_access_channels(websocketpp::log::alevel::all);
    server_.set_open_handler([this](websocketpp::connection_hdl hdl) {
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.insert(hdl);
    });
    server_.set_close_handler([this](websocketpp::connection_hdl hdl) {
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.erase(hdl);
    });
    server_.set_tcp_pre_init_handler([this](websocketpp::connection_hdl hdl) {
      websocketpp::lib::error_code ec;
      if (const auto con = server_.get_con_from_hdl(hdl, ec)) {
        boost::system::error_code ignored;
        con->get_raw_socket().set_option(boost::asio::ip::tcp::no_delay(true),
                                         ignored);
      }
    });
    server_.init_asio();
    server_.set_reuse_addr(true);
    server_.listen(boost::asio::ip::tcp::endpoint(
        boost::asio::ip::make_address("127.0.0.1"), kBarePort));
    server_.start_accept();
    loop_ = std::thread([this] { server_.run(); });
  }
  ~BareEndpoint() {
    server_.stop();
    loop_.join();
  }

  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_.size();
  }
  // One text message to every connection, from the calling thread, as the
  // gateway's broadcast sends them.
  void SendToAll(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& hdl : connections_) {
      server_.send(hdl, text, websocketpp::frame::opcode::text);
    }
  }

 private:
  BareServer server_;
  std::mutex mutex_;
  std::set<websocketpp::connection_hdl,
           std::owner_less<websocketpp::connection_hdl>>
      connections_;
  std::thread loop_;
};

BareEndpoint& TheBareEndpoint() {
  static BareEndpoint endpoint;
  return endpoint;
}

void ReportLatencies(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

double MicrosSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start)
      .count();
}

void BM_PlugToEveryPage(benchmark::State& state) {
  Service& service = TheService();
  const int count = static_cast<int>(state.range(0));
  ClientPool clients(kGatewayPort, count);
  Wait([&] { return gateway::ConnectionCount() == size_t(count); });
  std::vector<double> micros;
  uint64_t expected = 0;
  for (auto _ : state) {
    const auto appeared = service.Plug();
    expected += count;
    Wait([&] { return clients.received() >= expected; });
    const double elapsed = MicrosSince(appeared);
    state.SetIterationTime(elapsed / 1e6);
    micros.push_back(elapsed);
    service.Pull();
    expected += count;
    Wait([&] { return clients.received() >= expected; });
  }
  ReportLatencies(state, micros);
  fake::Reset();
  fake::Script("key_find", {1, {}});
}
BENCHMARK(BM_PlugToEveryPage)
    ->Arg(1)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_BareEndpointSends(benchmark::State& state) {
  BareEndpoint& endpoint = TheBareEndpoint();
  const int count = static_cast<int>(state.range(0));
  ClientPool clients(kBarePort, count);
  Wait([&] { return endpoint.count() == size_t(count); });
  const std::string text = protocol::BuildInsertEvent();
  std::vector<double> micros;
  uint64_t expected = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    endpoint.SendToAll(text);
    expected += count;
    Wait([&] { return clients.received() >= expected; });
    const double elapsed = MicrosSince(start);
    state.SetIterationTime(elapsed / 1e6);
    micros.push_back(elapsed);
  }
  ReportLatencies(state, micros);
}
BENCHMARK(BM_BareEndpointSends)
    ->Arg(1)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// The gateway prints a line per connection on standard output; the report
// goes to the original standard output and the gateway's lines nowhere.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const int report_fd = dup(STDOUT_FILENO);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (report_fd < 0 || null_fd < 0) return 1;
  std::fflush(stdout);
  dup2(null_fd, STDOUT_FILENO);
  close(null_fd);
  __gnu_cxx::stdio_filebuf<char> report_buffer(report_fd, std::ios::out);
  std::ostream report(&report_buffer);
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  reporter.SetOutputStream(&report);
  reporter.SetErrorStream(&report);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
