// renderer: renders JavaScript pages for the tablet in a headless
// Chrome-family browser on the user's computer.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "cmd/renderer/service.h"
#include "proc/run.h"

namespace {

constexpr const char* kUsage =
    "Usage of renderer:\n"
    "  -browser string\n"
    "    \tbrowser program (default: look for Chrome, Chromium, Edge or Brave)\n"
    "  -port int\n"
    "    \tport to listen on (default 8723)\n";

struct Options {
  int port = renderer::kDefaultPort;
  std::string browser;
};

// Single- or double-dash options, each as "-name value" or "-name=value".
// Returns the exit status when the program should stop here.
std::optional<int> parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') {
      std::cerr << "renderer: unexpected argument " << arg << "\n" << kUsage;
      return 2;
    }
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    std::optional<std::string> value;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "h" || name == "help") {
      std::cerr << kUsage;
      return 0;
    }
    if (name != "port" && name != "browser") {
      std::cerr << "flag provided but not defined: " << arg << "\n" << kUsage;
      return 2;
    }
    if (!value) {
      if (i + 1 >= argc) {
        std::cerr << "flag needs an argument: " << arg << "\n" << kUsage;
        return 2;
      }
      value = argv[++i];
    }
    if (name == "browser") {
      o.browser = *value;
      continue;
    }
    char* end = nullptr;
    errno = 0;
    long port = std::strtol(value->c_str(), &end, 10);
    if (value->empty() || *end != '\0' || errno != 0 || port < 0 || port > 65535) {
      std::cerr << "invalid value \"" << *value << "\" for flag " << arg << "\n" << kUsage;
      return 2;
    }
    o.port = static_cast<int>(port);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options opts;
  if (auto status = parse(argc, argv, opts)) return *status;

  // Ctrl+C and SIGTERM are waited for by a thread of their own (below), so
  // that the browser profile is removed on the way out; blocked before any
  // other thread starts, so that every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  renderer::Service service;
  service.browser = opts.browser.empty() ? renderer::FindBrowser() : opts.browser;
  if (service.browser.empty()) {
    renderer::Log(
        "No Chrome, Chromium, Edge or Brave found. Install one, or pass -browser /path/to/it.");
    return 1;
  }
  service.token = renderer::LoadToken(renderer::TokenPath());
  service.queue.emplace(renderer::QueuePath());

  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  std::string pattern = (tmp / "reader-renderer-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    renderer::Log("cannot make the browser profile directory: " +
                  std::string(std::strerror(errno)));
    return 1;
  }
  service.profile = pattern;

  std::printf("Reader renderer is running, using %s\n", service.browser.c_str());
  std::printf(
      "Put ONE of these lines in renderer.txt in the reader folder, then run ./deploy.sh:\n");
  for (const auto& address : renderer::LocalAddresses()) {
    std::printf("    http://%s:%d/?token=%s\n", address.c_str(), opts.port, service.token.c_str());
  }
  // The page that sends pages to the tablet, at the first of those addresses.
  const auto addresses = renderer::LocalAddresses();
  std::printf("To send pages to the tablet from a browser or a phone, open:\n");
  std::printf("    http://%s:%d/send?token=%s\n",
              addresses.empty() ? "127.0.0.1" : addresses.front().c_str(), opts.port,
              service.token.c_str());
  std::printf("The tablet's highlights as Markdown, once it has sent them (REFRESH):\n");
  std::printf("    http://%s:%d/highlights.md?token=%s\n",
              addresses.empty() ? "127.0.0.1" : addresses.front().c_str(), opts.port,
              service.token.c_str());
  std::printf("Keep this window open while you read. Press Ctrl+C to stop.\n");
  std::fflush(stdout);

  // Every interface, IPv6 and IPv4 alike.
  // Small bodies but the tablet's highlights, sent with the token.
  auto server = renderer::HttpServer::Listen(opts.port, service.Limits());
  std::expected<void, std::string> served;
  if (server) {
    // A stop signal ends the serving: the browser runs under way are stopped
    // and Serve returns once every connection has ended.
    std::thread([&server, stopSignals] {
      int signal = 0;
      while (sigwait(&stopSignals, &signal) != 0) {
      }
      server->Stop();
    }).detach();
    served = server->Serve([&service](const renderer::HttpRequest& req, std::stop_token gone) {
      return service.Answer(req, gone);
    });
  }
  if (!server || !served) {
    renderer::Log("listen tcp :" + std::to_string(opts.port) + ": " +
                  (server ? served.error() : server.error()));
    std::filesystem::remove_all(service.profile, ec);
    return 1;
  }
  proc::KillAll();
  std::filesystem::remove_all(service.profile, ec);
  renderer::Log("stopped");
  std::fflush(stdout);
  // The signal thread may still wait: end without running destructors under it.
  std::_Exit(0);
}
