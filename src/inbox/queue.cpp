/*
 * Keeps a list of actions in memory and the same list in a tab-separated text file, rewritten
 * whole after a change. Open fills the list from the file in Seq order and picks the next free
 * number. Push and Replay change the list with mu_ held, and put the earlier list back when store
 * fails, so that memory does not run ahead of the file. Replay sends from a copy without holding
 * the lock, so a slow service does not block Push.
 */
#include "inbox/queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>

#include "sys/fd.h"
#include "sys/whole.h"

namespace inbox {
namespace {

constexpr std::string_view kHeader = "tolvane-actions 1";

const char* kindName(ActionKind k) {
  switch (k) {
    case ActionKind::Archive:
      return "archive";
    case ActionKind::Progress:
      return "progress";
    case ActionKind::Add:
      break;
  }
  return "add";
}

// Tabs and line breaks would split a record: as spaces.
std::string field(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

// seq, service, kind, id, percent, url, title: one line each.
std::optional<Action> parse(std::string_view line) {
  std::string_view f[7];
  // Six tabs are required, and a line with fewer is rejected. What follows the sixth is the title,
  // even when it is empty.
  for (int i = 0; i < 6; ++i) {
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    f[i] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  f[6] = line;
  Action a;
  auto num = [](std::string_view s, auto& out) {
    // from_chars stops at the first character that does not fit, so the end is compared too: "12x"
    // is refused, not read as 12. A number too large for its type is refused through ec.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
  };
  if (!num(f[0], a.Seq) || a.Seq == 0 || !num(f[4], a.Percent)) return std::nullopt;
  a.Service = f[1];
  if (f[2] == "archive") {
    a.Kind = ActionKind::Archive;
  } else if (f[2] == "progress") {
    a.Kind = ActionKind::Progress;
  } else if (f[2] == "add") {
    a.Kind = ActionKind::Add;
  } else {
    return std::nullopt;
  }
  a.Id = f[3];
  a.Percent = std::clamp(a.Percent, 0, 100);
  a.URL = f[5];
  a.Title = f[6];
  // An add is sent by its address and the other kinds by their entry id, so a record without the
  // one it needs could never be sent.
  if (a.Service.empty() || (a.Kind == ActionKind::Add ? a.URL.empty() : a.Id.empty())) {
    return std::nullopt;
  }
  return a;
}

std::expected<void, Error> send(Service& s, const Action& a, std::stop_token stop) {
  switch (a.Kind) {
    case ActionKind::Archive:
      return s.Archive(a.Id, stop);
    case ActionKind::Progress:
      return s.Progress(a.Id, a.Percent, stop);
    case ActionKind::Add:
      break;
  }
  auto id = s.Add(a.URL, a.Title, {}, stop);
  if (!id) return std::unexpected(id.error());
  return {};
}

}  // namespace

// A mutex cannot be moved, so the new queue gets its own. The old one's lock is not taken: move a
// queue only before other threads use it.
ActionQueue::ActionQueue(ActionQueue&& o) noexcept
    : file_(std::move(o.file_)), actions_(std::move(o.actions_)), next_(o.next_) {}

std::expected<ActionQueue, QueueError> ActionQueue::Open(std::string file) {
  ActionQueue q(std::move(file));
  sys::Fd fd(::open(q.file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    // A missing file is an empty queue, and the first store creates it. Another failure is
    // returned as an error, since starting empty would let the next Push overwrite actions still
    // on disk.
    if (errno == ENOENT) return q;
    return std::unexpected(QueueError{true, q.file_ + ": " + std::strerror(errno)});
  }
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(QueueError{true, q.file_ + ": " + std::strerror(errno)});
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // Checked inside the loop, so an oversized file is given up at most one buffer past the limit.
    if (text.size() > kMaxQueueFile) {
      return std::unexpected(QueueError{true, q.file_ + ": larger than a queue of actions is"});
    }
  }
  if (!text.empty() && !text.starts_with(kHeader)) {
    return std::unexpected(QueueError{true, q.file_ + ": not a queue of actions"});
  }
  std::string_view rest(text);
  std::set<uint64_t> seen;
  while (!rest.empty()) {
    size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (line == kHeader) continue;
    // A line that does not parse is skipped without losing the others. Of two lines with the same
    // Seq the first is kept, because Replay removes actions by that number.
    if (auto a = parse(line); a && seen.insert(a->Seq).second && q.actions_.size() < kMaxActions) {
      // Numbering goes on after the highest one read: with 3 and 7 in the file, the next action
      // gets 8.
      q.next_ = std::max(q.next_, a->Seq + 1);
      q.actions_.push_back(std::move(*a));
    }
  }
  std::stable_sort(q.actions_.begin(), q.actions_.end(),
                   [](const Action& a, const Action& b) { return a.Seq < b.Seq; });
  return q;
}

std::expected<void, QueueError> ActionQueue::store() const {
  std::string text(kHeader);
  text += '\n';
  for (const Action& a : actions_) {
    text += std::to_string(a.Seq) + "\t" + field(a.Service) + "\t" + kindName(a.Kind) + "\t" +
            field(a.Id) + "\t" + std::to_string(a.Percent) + "\t" + field(a.URL) + "\t" +
            field(a.Title) + "\n";
  }
  if (auto w = sys::WriteWhole(file_, text, 0600); !w) {
    return std::unexpected(QueueError{false, file_ + ": " + w.error().message()});
  }
  return {};
}

std::expected<void, QueueError> ActionQueue::Push(Action action) {
  std::lock_guard lock(mu_);
  std::vector<Action> before = actions_;
  if (action.Kind == ActionKind::Progress) {
    // Done before the size check, so a full queue of 5000 that already holds a progress for this
    // entry falls to 4999 and evicts nothing else.
    std::erase_if(actions_, [&](const Action& a) {
      return a.Kind == ActionKind::Progress && a.Service == action.Service && a.Id == action.Id;
    });
  }
  if (actions_.size() >= kMaxActions) {
    auto oldest = std::find_if(actions_.begin(), actions_.end(),
                               [](const Action& a) { return a.Kind == ActionKind::Progress; });
    if (oldest == actions_.end()) {
      actions_ = std::move(before);
      return std::unexpected(QueueError{false, "the queue of actions is full"});
    }
    actions_.erase(oldest);
  }
  // A failed store does not give the number back, which leaves a gap but no number used twice.
  action.Seq = next_++;
  action.Percent = std::clamp(action.Percent, 0, 100);
  actions_.push_back(std::move(action));
  if (auto w = store(); !w) {
    actions_ = std::move(before);  // what the file holds
    return w;
  }
  return {};
}

std::vector<Action> ActionQueue::Pending() const {
  std::lock_guard lock(mu_);
  return actions_;
}

Replayed ActionQueue::Replay(const std::function<Service*(const std::string&)>& service,
                             std::stop_token stop) {
  Replayed out;
  std::set<std::string> halted;  // services that stopped answering in this run
  // The loop runs over a copy: an action pushed meanwhile waits for the next replay, but counts in
  // Left.
  for (const Action& a : Pending()) {
    if (stop.stop_requested()) {
      out.Stopped = Error{ErrorKind::Cancelled, 0, net::ErrorKind::Cancelled, "stopped"};
      break;
    }
    if (halted.contains(a.Service)) continue;
    Service* s = service(a.Service);
    // Halting an unconfigured service skips its remaining actions without another lookup, and sets
    // no Stopped, as this is not a failure.
    if (s == nullptr) {
      halted.insert(a.Service);
      continue;
    }
    auto sent = send(*s, a, stop);
    if (!sent && Retry(sent.error())) {
      // Later actions of this service wait behind this one, in order.
      halted.insert(a.Service);
      // When several services fail in one run, the last failure is the one reported.
      out.Stopped = sent.error();
      out.StoppedAt = a.Service;
      continue;
    }
    if (sent) {
      ++out.Sent;
    } else {
      ++out.Dropped;
      out.Refusals.emplace_back(a, sent.error());
    }
    std::lock_guard lock(mu_);
    std::vector<Action> before = actions_;
    // Matched by Seq, not by entry: if Push replaced this progress during the send, the newer one
    // has another number and stays queued.
    std::erase_if(actions_, [&](const Action& x) { return x.Seq == a.Seq; });
    if (!store()) {
      // Kept in the file: sent again next time, which the services take
      // as the same change.
      actions_ = std::move(before);
      halted.insert(a.Service);
    }
  }
  out.Left = Pending().size();
  return out;
}

}  // namespace inbox
