// A web server on 127.0.0.1 and an ephemeral port, serving from its own thread.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/socket.h"

namespace testing_support {

class WebServer {
 public:
  WebServer() : server_(std::make_unique<httplib::Server>()) {}
  WebServer(const std::string& cert, const std::string& key)
      : server_(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str())) {}
  ~WebServer() { stop(); }

  httplib::Server& routes() { return *server_; }

  // Starts serving; call after the routes are set.
  int start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
  }
  // Serves again on the port it had, after stop.
  void restart() {
    thread_ = std::thread([this] { server_->listen("127.0.0.1", port_); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// A server that answers one connection with exactly the bytes given, then
// hangs up: for responses a well-behaved server library will not send.
class RawServer {
 public:
  // holdOpen: after the reply the connection stays open until the client
  // closes it, as a server still sending a long body would.
  explicit RawServer(std::string reply, bool holdOpen = false)
      : reply_(std::move(reply)), fd_(socket_.fd), port_(socket_.port) {
    thread_ = std::thread([this, holdOpen] {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      (void)::read(c, buf, sizeof buf);
      (void)::write(c, reply_.data(), reply_.size());
      while (holdOpen && ::read(c, buf, sizeof buf) > 0) {
      }
      ::close(c);
    });
  }
  ~RawServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  std::string reply_;
  LoopbackSocket socket_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testing_support
