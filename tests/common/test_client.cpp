#include "tests/common/test_client.h"

#include <boost/asio/post.hpp>

namespace test_support {

TestClient::TestClient() {
  client_.clear_access_channels(websocketpp::log::alevel::all);
  client_.clear_error_channels(websocketpp::log::elevel::all);
  client_.init_asio();
  client_.start_perpetual();
  loop_ = std::thread([this] { client_.run(); });
}

TestClient::~TestClient() {
  bool open;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open = state_ == State::kOpen;
  }
  if (open) Close();
  client_.stop_perpetual();
  client_.stop();
  loop_.join();
}

template <typename Predicate>
bool TestClient::WaitFor(std::chrono::milliseconds timeout,
                         Predicate predicate) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, predicate);
}

bool TestClient::Connect(const std::string& uri) {
  // Everything that touches the client runs on its loop thread.
  boost::asio::post(client_.get_io_service(), [this, uri] {
    websocketpp::lib::error_code ec;
    const Client::connection_ptr con = client_.get_connection(uri, ec);
    const auto set = [this](State state) {
      std::lock_guard<std::mutex> lock(mutex_);
      state_ = state;
      changed_.notify_all();
    };
    if (ec) return set(State::kFailed);
    con->set_open_handler([set](auto) { set(State::kOpen); });
    con->set_fail_handler([set](auto) { set(State::kFailed); });
    con->set_close_handler([set](auto) { set(State::kClosed); });
    con->set_message_handler([this](auto, Client::message_ptr msg) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back({msg->get_payload(), msg->get_opcode()});
      changed_.notify_all();
    });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hdl_ = con->get_handle();
    }
    client_.connect(con);
  });
  WaitFor(kWait, [this] { return state_ != State::kIdle; });
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::kOpen;
}

void TestClient::Send(const std::string& payload, Opcode opcode) {
  boost::asio::post(client_.get_io_service(), [this, payload, opcode] {
    websocketpp::lib::error_code ec;
    client_.send(hdl_, payload, opcode, ec);
  });
}

std::optional<Received> TestClient::Receive(std::chrono::milliseconds timeout) {
  if (!WaitFor(timeout, [this] { return !messages_.empty(); })) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  Received next = std::move(messages_.front());
  messages_.pop_front();
  return next;
}

bool TestClient::Close() {
  boost::asio::post(client_.get_io_service(), [this] {
    websocketpp::lib::error_code ec;
    client_.close(hdl_, websocketpp::close::status::normal, "", ec);
  });
  return WaitClosed();
}

bool TestClient::WaitClosed(std::chrono::milliseconds timeout) {
  return WaitFor(timeout, [this] {
    return state_ == State::kClosed || state_ == State::kFailed;
  });
}

std::string VersionRequest(int random) {
  return "0|0|{\"FunctionType\":\"GetVersion\",\"Random\":" +
         std::to_string(random) + "}";
}

std::string VersionReply(int random) {
  return "{\n   \"ErrorCode\" : 0,\n   \"FunctionType\" : \"GetVersion\",\n"
         "   \"Random\" : " +
         std::to_string(random) + ",\n   \"Version\" : \"4.1.0.15\"\n}\n";
}

}  // namespace test_support
