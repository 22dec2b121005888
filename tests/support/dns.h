// A tiny DNS responder on 127.0.0.1: answers A questions for the names it
// knows with their IPv4 addresses, other types with no answer, unknown names
// with NXDOMAIN. Counts the questions it gets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "support/socket.h"

namespace testing_support {

// Answers from a thread of its own between construction and destruction. The thread starts in the
// constructor's body, when all members it uses are initialised.
class DnsResponder {
 public:
  DnsResponder(std::initializer_list<std::pair<const std::string, std::string>> names)
      : names_(names), fd_(socket_.fd), port_(socket_.port) {
    thread_ = std::thread([this] { serve(); });
  }
  // The thread holds this, so the object must stay where it is.
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;
  // The loop looks at done_ at least every 50 ms when idle. Joining here keeps the socket and the
  // names alive until it has finished.
  ~DnsResponder() {
    done_ = true;
    thread_.join();
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int questions() const { return questions_; }

 private:
  void serve() {
    unsigned char q[512];
    while (!done_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      ssize_t n = ::recvfrom(fd_, q, sizeof q, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      // The shortest question has 12 header bytes, an empty name of 1 byte, and 2 bytes each for
      // type and class.
      if (n < 17) continue;
      ++questions_;
      // The question: labels from offset 12, then type and class.
      std::string name;
      // For api.test the bytes are 3, "api", 4, "test", 0: i moves from 12 to 16 to 21, and
      // questionEnd becomes 26.
      size_t i = 12;
      while (i < static_cast<size_t>(n) && q[i] != 0) {
        size_t len = q[i];
        if (!name.empty()) name += '.';
        name.append(reinterpret_cast<char*>(q + i + 1), len);
        i += len + 1;
      }
      size_t questionEnd = i + 5;
      if (questionEnd > static_cast<size_t>(n)) continue;
      int type = q[i + 1] << 8 | q[i + 2];
      // Copying the start of the query keeps its id and question, by which the asker matches the
      // reply. Anything after the question is dropped.
      std::string reply(reinterpret_cast<char*>(q), questionEnd);
      reply[2] = static_cast<char>(0x81);  // a response, recursion desired
      auto it = names_.find(name);
      reply[3] = static_cast<char>(it == names_.end() ? 0x83 : 0x80);  // NXDOMAIN or no error
      // Clears the answer, authority and additional counts, since the query may have carried extra
      // records that are not copied.
      reply[6] = reply[7] = reply[8] = reply[9] = reply[10] = reply[11] = 0;
      if (it != names_.end() && type == 1) {
        reply[7] = 1;
        in_addr addr{};
        inet_pton(AF_INET, it->second.c_str(), &addr);
        const unsigned char answer[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
        reply.append(reinterpret_cast<const char*>(answer), sizeof answer);
        // inet_pton leaves the address in network byte order, so its bytes go out as they are.
        reply.append(reinterpret_cast<const char*>(&addr), 4);
      }
      ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
  }

  // Looked up by exact match, so upper and lower case differ. Not changed after construction, so
  // the thread reads it without a lock.
  std::map<std::string, std::string> names_;
  LoopbackSocket socket_{SOCK_DGRAM};
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<int> questions_{0};
  std::thread thread_;
};

}  // namespace testing_support
