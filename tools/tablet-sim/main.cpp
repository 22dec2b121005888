// tablet-sim: plays the tablet's framebuffer server for the reader, shows the
// panel in a browser and turns the mouse into touches.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "sim.h"
#include "web.h"

namespace {

// Checks the options, starts the simulated framebuffer server on its socket, then serves the web
// page on the local address until a stop signal arrives. The main thread stays in the web server;
// a second thread waits for the signal and stops that server, after which the simulator is
// stopped. Signals are blocked before anything starts, and the port is bound before its address is
// printed.
constexpr const char* kUsage =
    "usage: tablet-sim [--device pro|move] [--socket PATH] [--port N] [--refresh-pause]\n"
    "  --device  the panel: pro (1620 x 2160) or move (954 x 1696); default pro\n"
    "  --socket  the framebuffer socket; default /tmp/qtfb.sock\n"
    "  --port    the web page's port on 127.0.0.1 (0: any free one); default 8730\n"
    "  --refresh-pause  stall a second after each refresh-mode or deep-refresh\n"
    "            message, as the tablet's server does\n";

}  // namespace

int main(int argc, char** argv) {
  std::string deviceName = "pro", socketPath = "/tmp/qtfb.sock";
  int port = 8730;
  bool refreshPause = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves the loop's own index on, so the value isn't read again as an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "tablet-sim: " << a << " needs a value\n" << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--device") {
      deviceName = value();
    } else if (a == "--socket") {
      socketPath = value();
    } else if (a == "--port") {
      port = std::atoi(value().c_str());
    } else if (a == "--refresh-pause") {
      refreshPause = true;
    } else if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "tablet-sim: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  auto device = sim::DeviceNamed(deviceName);
  if (!device || port < 0 || port > 65535) {
    std::cerr << "tablet-sim: bad device or port\n" << kUsage;
    return 2;
  }

  // Ctrl+C and kill end the simulator cleanly, so that its files go too.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads started later inherit this mask. Without it a signal could end the process before
  // simulator.Stop() runs.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  sim::Simulator simulator(*device, socketPath,
                           refreshPause ? std::chrono::seconds(1) : std::chrono::seconds(0));
  if (auto started = simulator.Start(); !started) {
    std::cerr << "tablet-sim: " << started.error() << "\n";
    return 1;
  }
  httplib::Server server;
  sim::Mount(server, simulator);
  // Port 0 takes any free port; the line below says which.
  if (port == 0) {
    // Binding apart from listening makes the real port known in time to print it.
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "tablet-sim: cannot listen on 127.0.0.1:" << port << "\n";
    // The simulator is already running here, so this way out must stop it too.
    simulator.Stop();
    return 1;
  }
  std::thread waiter([&] {
    int sig = 0;
    // The signal is taken in an ordinary thread, not in a handler, so calling the server is
    // allowed.
    sigwait(&stopSignals, &sig);
    server.stop();
  });
  // Not joined: if the server ends by itself, no signal comes and a join would wait forever.
  waiter.detach();
  std::printf("tablet-sim: %s panel %d x %d on %s\n", device->name.c_str(), device->pw, device->ph,
              socketPath.c_str());
  std::printf("tablet-sim: open http://127.0.0.1:%d/\n", port);
  // The next call blocks, and output to a pipe would otherwise stay in the buffer.
  std::fflush(stdout);
  server.listen_after_bind();
  simulator.Stop();
  return 0;
}
