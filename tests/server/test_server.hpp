#pragma once
// The test authentication server: a real HTTP/1.1 server on 127.0.0.1 for tests and the demo. Each
// path answers from what the test set for it (scripted answers, a handler, a file, a redirect);
// every request is recorded for assertions.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_server {

struct RecordedRequest {
  std::string method;
  std::string path;  // percent-decoded
  std::string target;  // as sent on the request line, query included
  std::string version;  // e.g. "HTTP/1.1"
  // As received, in order; the server's own bookkeeping entries are left out.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// How a file's body is delivered.
enum class Delivery {
  Declared,       // with Content-Length
  Undeclared,     // chunked, no length declared
  Truncated,      // declares the whole length, sends half, then closes the connection
  ClosedMidBody,  // chunked, closes the connection after half, without the last chunk
  Paced,          // with Content-Length, a short pause before each piece: a slow download
};

struct Tls {
  std::filesystem::path certificate;
  std::filesystem::path key;
  // Application protocols (ALPN) the server agrees to, the one it prefers first; none: no ALPN.
  std::vector<std::string> protocols = {};
};

class Server {
 public:
  // Listens on 127.0.0.1 on a free port (or `port`), plain HTTP or HTTPS.
  explicit Server(std::optional<Tls> tls = std::nullopt, std::uint16_t port = 0);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" (or https), without a trailing "/".
  std::string base_url() const;

  // Every method on `path` gets these answers in turn; the last one repeats.
  void script(std::string path, std::vector<Answer> answers);
  void handle(std::string path, std::function<Answer(const RecordedRequest&)> handler);
  // The metadata document as a 200 answer.
  void serve_metadata(std::string body, std::string path = "/");
  void serve_file(std::string path, std::filesystem::path file, Delivery delivery = Delivery::Declared);
  void redirect(std::string path, std::string location, int status = 302);
  // Answers that hold back until release() is called or the server stops, at most `longest_hold`:
  // stall sends nothing at all, hold_body sends the head (with the body's length) but not the body.
  // Once released, no answer is held any more.
  void stall(std::string path);
  void hold_body(std::string path, Answer answer);
  void release();
  // How many held bodies have been sent so far.
  std::size_t held_bodies_sent() const;
  // Sends `body` in `pieces` pieces, `gap` apart, with its length declared: slow but moving.
  void trickle(std::string path, std::string body, std::size_t pieces, std::chrono::milliseconds gap);
  static constexpr std::chrono::seconds longest_hold{30};

  std::vector<RecordedRequest> requests() const;
  // The requests whose path is `path`, their bodies, and the path of every request; each in order.
  std::vector<RecordedRequest> requests_to(std::string_view path) const;
  std::vector<std::string> bodies_sent_to(std::string_view path) const;
  std::vector<std::string> paths_requested() const;
  // The application protocol each TLS connection agreed on, in order; with ALPN servers only.
  std::vector<std::string> negotiated_protocols() const;
  // Also done by the destructor.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct TestCertificates {
  std::filesystem::path ca_certificate;
  Tls server;
};

// A fresh CA and a server certificate it signs for 127.0.0.1 and localhost, made in `folder` with
// the openssl tool.
TestCertificates make_test_certificates(const std::filesystem::path& folder);

}  // namespace test_server
