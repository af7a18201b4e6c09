#include "bench/gateway/load_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

namespace gateway_bench {
namespace {

using Client = websocketpp::client<websocketpp::config::asio_client>;
using Clock = std::chrono::steady_clock;

// One connection's state; touched only by its own message handler, which
// the client runs for one connection at a time.
struct Connection {
  websocketpp::connection_hdl hdl;
  Clock::time_point sentAt;
  std::vector<uint32_t> latencyNanos;
};

class Load {
 public:
  explicit Load(const LoadSettings& settings) : settings_(settings) {
    client_.clear_access_channels(websocketpp::log::alevel::all);
    client_.clear_error_channels(websocketpp::log::elevel::all);
    client_.init_asio();
    client_.set_tcp_pre_init_handler([this](websocketpp::connection_hdl hdl) {
      websocketpp::lib::error_code ec;
      if (const auto con = client_.get_con_from_hdl(hdl, ec)) {
        boost::system::error_code ignored;
        con->get_raw_socket().set_option(boost::asio::ip::tcp::no_delay(true),
                                         ignored);
      }
    });
    client_.start_perpetual();
    for (int i = 0; i < settings_.threads; ++i) {
      loop_.emplace_back([this] { client_.run(); });
    }
  }

  ~Load() {
    client_.stop_perpetual();
    client_.stop();
    for (auto& thread : loop_) thread.join();
  }

  LoadResult Run() {
    LoadResult result;
    if (!OpenAll()) return result;
    const Clock::time_point start = Clock::now();
    deadline_ = start + settings_.maxTime;
    for (auto& connection : connections_) {
      Connection* c = connection.get();
      boost::asio::post(client_.get_io_service(), [this, c] { SendNext(*c); });
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      result.ok = changed_.wait_until(
          lock, deadline_ + std::chrono::seconds(5), [this] {
            return finished_ == static_cast<int>(connections_.size());
          });
    }
    const double seconds =
        std::chrono::duration<double>(finishedAt_ - start).count();
    std::vector<uint32_t> all;
    for (const auto& connection : connections_) {
      all.insert(all.end(), connection->latencyNanos.begin(),
                 connection->latencyNanos.end());
    }
    result.roundTrips = all.size();
    if (all.empty() || seconds <= 0) return result;
    result.perSecond = all.size() / seconds;
    result.p50Micros = Percentile(all, 0.50) / 1000.0;
    result.p99Micros = Percentile(all, 0.99) / 1000.0;
    return result;
  }

 private:
  static double Percentile(std::vector<uint32_t>& values, double rank) {
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(rank * values.size()));
    std::nth_element(values.begin(), values.begin() + at, values.end());
    return values[at];
  }

  bool OpenAll() {
    const std::string uri =
        "ws://127.0.0.1:" + std::to_string(settings_.port) + "/";
    for (int i = 0; i < settings_.connections; ++i) {
      connections_.push_back(std::make_unique<Connection>());
      connections_.back()->latencyNanos.reserve(
          settings_.maxRoundTrips / settings_.connections + 1024);
      Connection* c = connections_.back().get();
      boost::asio::post(client_.get_io_service(), [this, c, uri] {
        websocketpp::lib::error_code ec;
        const Client::connection_ptr con = client_.get_connection(uri, ec);
        if (ec) return Opened(false);
        c->hdl = con->get_handle();
        con->set_open_handler([this](auto) { Opened(true); });
        con->set_fail_handler([this](auto) { Opened(false); });
        con->set_message_handler(
            [this, c](auto, Client::message_ptr) { OnReply(*c); });
        client_.connect(con);
      });
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] {
      return opened_ + failedToOpen_ == settings_.connections;
    });
    return opened_ == settings_.connections;
  }

  void Opened(bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++(ok ? opened_ : failedToOpen_);
    changed_.notify_all();
  }

  void SendNext(Connection& c) {
    c.sentAt = Clock::now();
    websocketpp::lib::error_code ec;
    client_.send(c.hdl, settings_.request, websocketpp::frame::opcode::text,
                 ec);
  }

  void OnReply(Connection& c) {
    const Clock::time_point now = Clock::now();
    c.latencyNanos.push_back(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - c.sentAt)
            .count()));
    if (++started_ < settings_.maxRoundTrips && now < deadline_) {
      SendNext(c);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finishedAt_ = now;
    ++finished_;
    changed_.notify_all();
  }

  const LoadSettings settings_;
  Client client_;
  std::vector<std::thread> loop_;
  std::vector<std::unique_ptr<Connection>> connections_;
  Clock::time_point deadline_;
  std::atomic<uint64_t> started_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  int opened_ = 0;
  int failedToOpen_ = 0;
  int finished_ = 0;
  Clock::time_point finishedAt_;
};

}  // namespace

LoadResult RunLoad(const LoadSettings& settings) {
  Load load(settings);
  return load.Run();
}

}  // namespace gateway_bench
