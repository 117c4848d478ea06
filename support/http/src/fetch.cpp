#include <fmt/format.h>

#include "http/client.hpp"
#include "runtime/runtime.hpp"
#include "transfer.hpp"
#include "url.hpp"

namespace http {
namespace {

// e.g. "the body is larger than the limit of 4 MiB (4194304 bytes)"
std::string too_large_text() {
  return fmt::format("the body is larger than the limit of {} MiB ({} bytes)", whole_body_limit / (1024 * 1024),
                     whole_body_limit);
}

}  // namespace

std::expected<Response, Error> fetch(const Request& request) {
  auto url = checked_url(request.url);
  if (!url) return std::unexpected(std::move(url.error()));
  return runtime::Runtime::current().run([&]() -> std::expected<Response, Error> {
    Response response;
    bool too_large = false;
    // A declared length over the limit fails before any of the body is read.
    Transfer transfer(
        request, std::move(*url),
        [&](const Head& head) {
          response.status = head.status;
          too_large = head.content_length && *head.content_length > whole_body_limit;
          return !too_large;
        },
        [&](std::string&& piece) {
          too_large = piece.size() > whole_body_limit - response.body.size();
          if (!too_large) response.body.append(piece);
          return !too_large;
        });
    auto ran = transfer.run();
    if (too_large) return std::unexpected(Error{ErrorKind::Body, std::nullopt, too_large_text()});
    if (!ran) return std::unexpected(std::move(ran.error()));
    response.over_tls = is_https(transfer.url());
    return response;
  });
}

}  // namespace http
