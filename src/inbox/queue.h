// What was done while a service could not be told: archived, how far read,
// an address added. Kept in a file of its own (written whole through a
// temporary file, the owner's alone: the addresses are the user's reading),
// sent in order when the service answers, and dropped only once the service
// took it, so nothing is lost across restarts or a crash.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "inbox/service.h"

namespace inbox {

inline constexpr const char* kQueueFile = "services-queue.txt";
inline constexpr size_t kMaxActions = 5000;
inline constexpr size_t kMaxQueueFile = 8 << 20;

enum class ActionKind { Archive, Progress, Add };

struct Action {
  uint64_t Seq = 0;     // its place in the queue, given by Push
  std::string Service;  // the account's name ("Wallabag", "Readeck")
  ActionKind Kind = ActionKind::Archive;
  std::string Id = {};               // the entry (Archive, Progress)
  int Percent = 0;                   // Progress
  std::string URL = {}, Title = {};  // Add
  bool operator==(const Action&) const = default;
};

struct QueueError {
  bool Unreadable = false;  // the file is there and could not be read: nothing is written over it
  std::string Message;
};

struct Replayed {
  size_t Sent = 0;
  size_t Dropped =
      0;  // turned down by the service (an entry removed there): sending again won't help
  size_t Left = 0;
  std::optional<Error> Stopped;                    // why the replay stopped before the end
  std::string StoppedAt = {};                      // the service that stopped it
  std::vector<std::pair<Action, Error>> Refusals;  // the dropped ones, for the log
};

class ActionQueue {
 public:
  // Opens the queue kept in file (none yet: an empty queue).
  static std::expected<ActionQueue, QueueError> Open(std::string file);

  ActionQueue(ActionQueue&& o) noexcept;
  ActionQueue& operator=(ActionQueue&&) = delete;

  // Appends an action and writes the queue. A new progress of an entry
  // replaces one waiting for it; a full queue drops its oldest progress
  // first, and refuses only when it holds nothing but archives and adds.
  std::expected<void, QueueError> Push(Action action);
  std::vector<Action> Pending() const;

  // Sends the waiting actions of each service in order, with service(name)
  // (nullptr: a service not configured now, its actions kept). A service
  // that fails for a reason worth another try stops its own actions there
  // (the later ones wait behind the first); each action taken is dropped
  // from the file as soon as it is.
  Replayed Replay(const std::function<Service*(const std::string&)>& service, std::stop_token stop);

 private:
  explicit ActionQueue(std::string file) : file_(std::move(file)) {}
  std::expected<void, QueueError> store() const;  // with mu_ held

  std::string file_;
  mutable std::mutex mu_;
  std::vector<Action> actions_;
  uint64_t next_ = 1;
};

}  // namespace inbox
