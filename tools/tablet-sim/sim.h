// The tablet simulator's core: the server side of the qtfb protocol, as the
// tablet's launcher environment plays it, with a record of what it was asked.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sys/fd.h"

namespace sim {

struct Device {
  std::string name;  // "pro" or "move"
  int pw = 0, ph = 0;
  uint8_t format = 0;
};
// The device of that name; nothing for an unknown name.
std::optional<Device> DeviceNamed(const std::string& name);

// Input event types, as the server sends them.
inline constexpr int kFingerPress = 16, kFingerRelease = 17, kFingerMove = 18;
inline constexpr int kPenPress = 32, kPenRelease = 33, kPenMove = 34;

struct Update {
  std::string kind;  // "full", "partial", "deep" or "mode"
  int x = 0, y = 0, w = 0, h = 0;
  int mode = 0;
};

struct Snapshot {
  int rotation = 0;
  bool connected = false;
  int fullUpdates = 0, partialUpdates = 0, deepRefreshes = 0;
  int refreshMode = 0;
  uint64_t frame = 0;   // counts applied updates, so that viewers know when to reload
  std::string problem;  // the last thing a client did wrong, for the user
};

class Simulator {
 public:
  // refreshPause: how long the server stalls after a refresh-mode or
  // deep-refresh message (the tablet's server pauses about a second).
  Simulator(Device device, std::string socketPath,
            std::chrono::milliseconds refreshPause = std::chrono::milliseconds(0));
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Listens on the socket and serves one client at a time.
  std::expected<void, std::string> Start();
  // Ends the connection, removes the socket and the shared-memory file.
  void Stop();

  const Device& device() const { return device_; }

  // To the connected client; false when there is none or the send failed.
  // id is the touch point's DevID: several fingers are several ids.
  bool SendInput(int type, int x, int y, int id = 0);
  bool SendRotation(int value);
  // The terminate message of the protocol.
  bool SendTerminate();
  // What the launcher does to end an application: SIGTERM to the connected
  // client's process, found from the socket's peer credentials.
  bool SignalTerminate();

  Snapshot State();
  std::vector<Update> Updates();
  // The panel's pixels as the last update left them, panel orientation.
  std::vector<uint16_t> Screen();
  // The rotation mode the page shows: the last value sent, 0 outside 0..3.
  int Mode();

 private:
  void acceptLoop();
  void serve(sys::Fd conn);
  bool sendMessage(const uint8_t* m, size_t n);
  void apply(int x, int y, int w, int h);
  // One message of the client, with mu_ held.
  void record(const uint8_t* m);

  Device device_;
  std::string socketPath_;
  std::string shmPath_;
  int shmNumber_ = 0;
  sys::Fd listener_;
  std::thread acceptThread_;
  std::atomic<bool> stopping_{false};
  const std::chrono::milliseconds refreshPause_;

  std::mutex mu_;   // guards everything below
  int conn_ = -1;   // the client being served, owned by serve()
  pid_t peer_ = 0;  // its process
  sys::Mapping shm_;
  std::vector<uint16_t> screen_;
  std::vector<Update> updates_;
  Snapshot state_;
};

}  // namespace sim
