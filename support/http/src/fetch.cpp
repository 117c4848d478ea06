#include <curl/curl.h>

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
    Transfer transfer(request, std::move(*url), [&](const Transfer&, std::string_view piece) {
      response.body.append(piece);
      return true;
    });
    if (const CURLcode code = transfer.perform(); code != CURLE_OK) return std::unexpected(transfer.failure(code));
    response.status = transfer.head().status;
    return response;
  });
}

}  // namespace http
