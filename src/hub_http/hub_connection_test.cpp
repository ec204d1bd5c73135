#include "hub_http/hub_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/posix_io.h"

namespace rr::hub_http {
namespace {

TEST(HeaderFields, WritesRequestHeaderLines) {
  EXPECT_EQ(request_header_line({"Range", "bytes=0-0"}), "Range: bytes=0-0");
  EXPECT_EQ(request_header_line({"X-Empty", ""}), "X-Empty;");
}

// A server on 127.0.0.1 that answers one request with an empty 200 reply and leaves the
// connection open, so that the client keeps it for reuse. Every wait is bounded.
class OneReplyServer {
 public:
  OneReplyServer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool listening = listener_.valid() &&
                           ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                           ::listen(listener_.get(), 1) == 0 &&
                           ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (!listening) throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    serving_ = std::thread([this] { serve(); });
  }
  ~OneReplyServer() { serving_.join(); }
  OneReplyServer(const OneReplyServer&) = delete;
  OneReplyServer& operator=(const OneReplyServer&) = delete;

  [[nodiscard]] uint16_t port() const { return port_; }

 private:
  void serve() {
    pollfd waiting{listener_.get(), POLLIN, 0};
    if (::poll(&waiting, 1, 10'000) != 1) return;
    connection_ = base::FileDescriptor{::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)};
    const timeval limit{10, 0};
    if (!connection_.valid() || ::setsockopt(connection_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
      return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = base::read_some(connection_.get(), buffer);
      if (got <= 0) return;
      request.append(buffer, static_cast<size_t>(got));
    }
    (void)base::write_fully(connection_.get(), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  }

  base::FileDescriptor listener_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  base::FileDescriptor connection_;
  uint16_t port_ = 0;
  std::thread serving_;
};

// The descriptor of this process's TCP connection to 127.0.0.1:`port`, or -1.
int connection_to(uint16_t port) {
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
        ntohs(peer.sin_port) == port)
      return fd;
  }
  return -1;
}

int socket_option(int fd, int level, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  return ::getsockopt(fd, level, name, &value, &length) == 0 ? value : -1;
}

// A peer that vanished is given up a minute after its last packet: 30 s idle, then
// six probes 5 s apart. Read back from the socket that libcurl made, on both
// connection kinds' settings.
TEST(Keepalive, EveryConnectionProbesAfterThirtySecondsSixTimesFiveSecondsApart) {
  auto trust = load_default_trust();
  ASSERT_TRUE(std::holds_alternative<TrustStore>(trust));
  const HubConnectionSettings settings = hub_connection_settings(std::get<TrustStore>(trust), std::nullopt);
  for (const bool download : {false, true}) {
    SCOPED_TRACE(download ? "download connection" : "probe connection");
    OneReplyServer server;
    HubConnection connection(download ? settings.download : settings.probe);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/file";
    const HeadResult result = connection.get(url, {}, nullptr);
    ASSERT_TRUE(std::holds_alternative<net::ReplyHead>(result));
    EXPECT_EQ(std::get<net::ReplyHead>(result).status, 200);
    const int kept = connection_to(server.port());  // idle, kept for the next request
    ASSERT_NE(kept, -1);
    EXPECT_EQ(socket_option(kept, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(socket_option(kept, IPPROTO_TCP, TCP_KEEPIDLE), 30);
    EXPECT_EQ(socket_option(kept, IPPROTO_TCP, TCP_KEEPINTVL), 5);
    EXPECT_EQ(socket_option(kept, IPPROTO_TCP, TCP_KEEPCNT), 6);
  }
}

}  // namespace
}  // namespace rr::hub_http
