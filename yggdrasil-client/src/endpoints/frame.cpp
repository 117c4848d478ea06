/*
 * Shared helpers: endpoint_url joins base and path with one slash, and decoding_failure turns a
 * JSON reading error into a Decode HTTP error.
 */
#include "endpoints/frame.hpp"

namespace yggdrasil_client {

std::string endpoint_url(std::string_view base, std::string_view path) {
  std::string url(base);
  url += '/';
  url += path;
  return url;
}

http::Error decoding_failure(const json::Error& failure) {
  // No status code is attached.
  return {http::ErrorKind::Decode, std::nullopt, failure.message()};
}

}  // namespace yggdrasil_client
