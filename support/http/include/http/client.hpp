#pragma once
// One HTTP/1.1 exchange per call, each with a new client of default settings: proxies from the
// environment (http_proxy, https_proxy, no_proxy), up to 10 redirects (301, 302, 303, 307, 308)
// followed but never from https to http, "Accept: */*", peers verified against the system's
// certificates (or the CA file named by CURL_CA_BUNDLE, else SSL_CERT_FILE). What a browser would
// percent-encode in a URL's path and query, or in a redirect's location, is encoded. No time limit on the whole, but an exchange that receives nothing
// for 60 s (connecting, waiting for the head, or in the body) fails with the error of that phase.
// The transfer runs on the runtime's workers while the calling thread waits; a runtime must be
// alive (runtime::Runtime).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/error.hpp"

namespace http {

enum class Method { Get, Post };

struct Request {
  Method method = Method::Get;
  std::string url;
  // Sent as the body with "content-type: application/json"; only for POST.
  std::optional<std::string> json_body;

  static Request get(std::string url) { return Request{Method::Get, std::move(url), std::nullopt}; }
  static Request post_json(std::string url, std::string body) {
    return Request{Method::Post, std::move(url), std::move(body)};
  }
};

struct Response {
  long status = 0;
  std::string body;
  bool over_tls = false;  // the final answer came over https
};

// The rule that keeps redirects on TLS, for a link that an answer names: after an answer that
// came over TLS, a plain-http link fails as a builder error, before anything is sent to it.
std::expected<void, Error> check_link_keeps_tls(bool after_tls, std::string_view link);

// The most a body read whole may hold: far above any answer of the authentication server, far
// below what would strain memory.
inline constexpr std::size_t whole_body_limit = 4 * 1024 * 1024;

// Sends the request and reads the whole body, whatever the status. A body larger than
// whole_body_limit (declared or as it arrives) fails as a body error that names the limit.
std::expected<Response, Error> fetch(const Request& request);

// An answer whose head has arrived and whose body is still coming. Chunks wait in a small bounded
// queue, so memory stays small however long the body is. Dropping the stream abandons the rest
// of the body.
class BodyStream {
 public:
  struct Shared;
  explicit BodyStream(std::unique_ptr<Shared> shared);
  BodyStream(BodyStream&&) noexcept;
  // Assigning over a live stream would have to end its exchange first; nothing needs it.
  BodyStream& operator=(BodyStream&&) = delete;
  ~BodyStream();

  long status() const;
  // The length the answer declares (Content-Length); absent when it declares none.
  std::optional<std::uint64_t> content_length() const;
  // The next piece of the body in arrival order (never empty); absent at the end of the body.
  std::expected<std::optional<std::string>, Error> next_chunk();

 private:
  std::unique_ptr<Shared> shared_;
};

// Sends the request and returns as soon as the answer's head has arrived, the body not waited for.
std::expected<BodyStream, Error> open(const Request& request);

}  // namespace http
