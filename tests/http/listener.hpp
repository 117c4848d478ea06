#pragma once
// A TCP listener on 127.0.0.1 that never accepts, reads or answers: the kernel completes the
// connections and queues them, so a client can connect and send, but hears nothing back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace http_test {

inline sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

class SilentListener {
 public:
  enum class Queue { Open, Full };

  // With a full queue (one connection of its own waiting in a queue of one), the kernel drops a
  // client's connection attempts unanswered: the client stays connecting.
  explicit SilentListener(Queue queue = Queue::Open) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, queue == Queue::Full ? 0 : 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    if (queue == Queue::Full) {
      filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot fill the listener's queue");
    }
  }
  ~SilentListener() {
    if (filler_ >= 0) ::close(filler_);
    ::close(socket_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string url(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(port_); }

  // Whether any client has connected (with an open queue).
  bool reached() const {
    pollfd waiting{socket_, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
  }

 private:
  int socket_;
  int filler_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace http_test
