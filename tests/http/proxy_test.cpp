/*
 * Checks that the HTTP client sends plain requests through a proxy named by http_proxy, and goes
 * direct for hosts listed in no_proxy. Each ProxyTest starts a real proxy process on a free
 * loopback port before SetUp runs. SetUp then points http_proxy at that proxy and clears both
 * spellings of no_proxy, so only a test's own setting decides the route. Requests go to the
 * fixture's local server, and the Via header it records shows whether the proxy forwarded them.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fixture.hpp"
#include "http/client.hpp"
#include "listener.hpp"

// Passed to posix_spawnp so the proxy child gets this process's environment.
extern char** environ;

namespace http_test {
namespace {

using testing::HasSubstr;

// Returns connect's result: 0 once something accepts on the port, -1 otherwise. The socket is
// closed either way, so no probe leaves a descriptor behind.
int connect_loopback(std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback_address(port);
  const int result = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::close(socket);
  return result;
}

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reports. The
// socket is closed before returning, which releases the port for the proxy to bind.
std::uint16_t free_loopback_port() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback_address(0);
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  return ntohs(address.sin_port);
}

// A real tinyproxy on a loopback port, in the foreground of a child process while the test runs.
class TinyProxy {
 public:
  explicit TinyProxy(const std::filesystem::path& folder) : port_(free_loopback_port()) {
    const auto config = folder / "tinyproxy.conf";
    std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nLogLevel Info\n";
    const auto log = (folder / "tinyproxy.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // This action follows the open, so stderr comes to share the log file just opened on stdout.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string config_text = config.string();
    char* argv[] = {const_cast<char*>("tinyproxy"), const_cast<char*>("-d"), const_cast<char*>("-c"),
                    config_text.data(), nullptr};
    const int spawned = posix_spawnp(&pid_, "tinyproxy", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start tinyproxy");
    // Probes every 25 ms until the port accepts, giving up after 200 tries (about 5 s) without
    // throwing, so a proxy that never comes up shows as failing requests.
    for (int tries = 0; tries < 200 && connect_loopback(port_) != 0; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // SIGTERM and then waitpid, so the child is reaped and does not outlive the fixture.
  ~TinyProxy() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::uint16_t port_;
  pid_t pid_ = 0;
};

class ProxyTest : public HttpTest {
 protected:
  void SetUp() override {
    HttpTest::SetUp();
    // libcurl has no built-in exception for loopback hosts; only no_proxy makes one.
    environment.unset("no_proxy");
    environment.unset("NO_PROXY");
    // proxy is a member, so it is already running, with its port known, when SetUp reads its url.
    environment.set("http_proxy", proxy.url());
    server.serve_metadata("through");
  }
  TinyProxy proxy{folder};
};

// The proxy adds a Via header when it forwards, so its presence on the single request the server
// saw shows the request passed through the proxy.
TEST_F(ProxyTest, HttpProxyFromTheEnvironmentCarriesTheRequest) {
  const auto response = http::fetch(http::Request::get(server.base_url() + "/"));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->body, "through");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_THAT(server.requests()[0].header("via").value_or(""), HasSubstr("tinyproxy"));
}

// no_proxy is set after SetUp and still takes effect, and the missing Via header shows the request
// reached the server directly.
TEST_F(ProxyTest, NoProxyHostsGoDirect) {
  environment.set("no_proxy", "127.0.0.1");
  ASSERT_TRUE(http::fetch(http::Request::get(server.base_url() + "/")));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("via"), std::nullopt);
}

}  // namespace
}  // namespace http_test
