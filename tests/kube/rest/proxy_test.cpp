// proxy-url: requests tunnel through an HTTP CONNECT proxy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "rest_fixture.hpp"

namespace {

using resttest::Workspace;

// A one-connection HTTP CONNECT proxy on 127.0.0.1 that records the CONNECT target.
class ConnectProxy {
 public:
  ConnectProxy() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    // The port stays 0 from the zeroed struct, so the kernel picks a free one at bind, and
    // getsockname below reads back which. Test runs in parallel therefore never compete for a
    // fixed port.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listen_, 4) != 0) {
      throw std::runtime_error("proxy: bind failed");
    }
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once the socket listens and the port is known, because serve() polls listen_
    // at once.
    thread_ = std::thread([this] { serve(); });
  }
  ~ConnectProxy() {
    // Set before the shutdown, which wakes a poll still waiting for a client: serve() then sees
    // the flag and returns instead of sitting out its 10 seconds.
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Target() const { return target_; }
  // The CONNECT request as the proxy read it.
  std::string Head() const { return head_; }

 private:
  void serve() {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0 || stop_) return;
    int client = ::accept(listen_, nullptr, nullptr);
    if (client < 0) return;
    std::string head;
    // One byte per read, so that nothing past the blank line is consumed: what follows belongs to
    // the tunnel and must be left for the relay loop.
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::read(client, &c, 1) == 1) head += c;
    // "CONNECT host:port HTTP/1.1"
    size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    target_ = head.substr(sp1 + 1, sp2 - sp1 - 1);
    head_ = head;
    size_t colon = target_.rfind(':');
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::stoi(target_.substr(colon + 1))));
    ::inet_pton(AF_INET, target_.substr(0, colon).c_str(), &addr.sin_addr);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(upstream);
      ::close(client);
      return;
    }
    std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    [[maybe_unused]] auto n = ::write(client, ok.data(), ok.size());
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    char buf[16384];
    // Only silence in a row counts: 100 polls of 100 ms end the tunnel after about 10 seconds, and
    // stop_ is seen within one poll.
    for (int idle = 0; idle < 100 && !stop_;) {
      int r = ::poll(fds, 2, 100);
      if (r == 0) {
        ++idle;
        continue;
      }
      idle = 0;
      bool closed = false;
      for (int i = 0; i < 2; ++i) {
        if (!fds[i].revents) continue;
        ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        // 1 - i is the opposite side. End of stream, an error or a partial write on either side
        // ends both directions.
        if (got <= 0 || ::write(fds[1 - i].fd, buf, static_cast<size_t>(got)) != got) closed = true;
      }
      if (closed) break;
    }
    ::close(upstream);
    ::close(client);
  }

  int listen_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::string target_;
  std::string head_;
};

TEST(Proxy, ProxyUrlTunnelsTheRequest) {
  Workspace ws;
  // The server echoes the Authorization header as its body, so the reply itself shows that the
  // token crossed the tunnel.
  support::HttpsServer server(resttest::ServerOptions(), [](const support::ServerRequest& r) {
    return support::ServerResponse{.body = r.Header("Authorization")};
  });
  ConnectProxy proxy;
  auto client = resttest::ClientFor(
      ws.Kubeconfig(Workspace::Cluster(server.Url()) + "    proxy-url: " + proxy.Url() + "\n",
                    "    token: via-proxy\n"));
  auto reply = client->Get(server.Url() + "/p");
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_EQ(reply->status, "200 OK");
  EXPECT_EQ(reply->body, "Bearer via-proxy");
  client.reset();  // closes the tunnel so the proxy thread ends
  EXPECT_EQ(proxy.Target(), server.HostPort());
  // The credential is for the server: the proxy never sees it.
  EXPECT_THAT(proxy.Head(), testing::StartsWith("CONNECT " + server.HostPort() + " HTTP/1.1\r\n"));
  EXPECT_THAT(proxy.Head(), testing::Not(testing::HasSubstr("via-proxy")));
}

}  // namespace
