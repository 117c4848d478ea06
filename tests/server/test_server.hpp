#pragma once
// The test authentication server: a real HTTP/1.1 server on 127.0.0.1 for tests and the demo. Each
// path answers from what the test set for it (scripted answers, a handler, a file, a redirect);
// every request is recorded for assertions.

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
  std::string path;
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

  std::vector<RecordedRequest> requests() const;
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
