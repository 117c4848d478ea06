#include "http/client.hpp"
#include "runtime/runtime.hpp"
#include "transfer.hpp"
#include "url.hpp"

namespace http {

std::expected<Response, Error> fetch(const Request& request) {
  auto url = checked_url(request.url);
  if (!url) return std::unexpected(std::move(url.error()));
  return runtime::Runtime::current().run([&]() -> std::expected<Response, Error> {
    Response response;
    Transfer transfer(
        request, std::move(*url),
        [&](const Head& head) {
          response.status = head.status;
          return true;
        },
        [&](std::string_view piece) {
          response.body.append(piece);
          return true;
        });
    if (auto ran = transfer.run(); !ran) return std::unexpected(std::move(ran.error()));
    return response;
  });
}

}  // namespace http
