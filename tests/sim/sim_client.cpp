// A stand-in for the reader in the simulator's browser test: presents one
// frame (white, with a black square at 100..299 on both axes) and prints
// every input event it receives as a line of JSON, until terminated.
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "cmd/reader/display.h"
#include "qtfb/client.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sim_client SOCKET [SECONDS]\n");
    return 2;
  }
  int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  auto c = qtfb::Client::Connect(1, 3, argv[1]);
  if (!c) {
    std::fprintf(stderr, "sim_client: %s\n", c.error().text.c_str());
    return 1;
  }
  qtfb::Client& client = **c;
  reader::QtfbServer server(client);
  reader::fbDisplay display(server, 1620, 2160, false, nullptr);
  ui::Image frame = ui::Image::New(1620, 2160);
  for (int y = 0; y < 2160; ++y) {
    for (int x = 0; x < 1620; ++x) {
      uint8_t v = (x >= 100 && x < 300 && y >= 100 && y < 300) ? 0 : 255;
      uint8_t* p = &frame.Pix[size_t(y) * frame.Stride + 4 * x];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  display.Present(frame);
  std::printf("{\"ready\": true}\n");
  std::fflush(stdout);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    pollfd fds[2] = {{client.Input().Fd(), POLLIN, 0}, {client.Terminated().Fd(), POLLIN, 0}};
    if (::poll(fds, 2, 100) <= 0) continue;
    while (auto e = client.Input().TryPop()) {
      std::printf("{\"type\": %d, \"x\": %d, \"y\": %d}\n", e->Type, e->X, e->Y);
    }
    std::fflush(stdout);
    if (client.Terminated().Closed()) break;
  }
  return 0;
}
