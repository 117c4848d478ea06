#include "url.hpp"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <optional>

namespace http {
namespace {

Error builder_error(std::optional<std::string> url, std::string cause) {
  return Error{ErrorKind::Builder, std::move(url), std::move(cause)};
}

// The scheme in lower case, when the text begins with one (letter, then letters, digits, "+-.", then ":").
std::optional<std::string> scheme_of(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
    return std::nullopt;
  std::string scheme(text.substr(0, colon));
  for (char& c : scheme) {
    const auto byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return std::nullopt;
    c = static_cast<char>(std::tolower(byte));
  }
  return scheme;
}

struct UrlHandleFree {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

}  // namespace

std::expected<std::string, Error> checked_url(std::string_view text) {
  const auto scheme = scheme_of(text);
  if (!scheme) return std::unexpected(builder_error(std::nullopt, "relative URL without a base"));
  if (*scheme != "http" && *scheme != "https")
    return std::unexpected(builder_error(std::string(text), "URL scheme is not allowed"));

  std::unique_ptr<CURLU, UrlHandleFree> handle(curl_url());
  if (!handle) return std::unexpected(builder_error(std::nullopt, curl_url_strerror(CURLUE_OUT_OF_MEMORY)));
  const std::string text_copy(text);
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, text_copy.c_str(), 0); code != CURLUE_OK)
    return std::unexpected(builder_error(std::nullopt, curl_url_strerror(code)));
  char* normal = nullptr;
  if (const CURLUcode code = curl_url_get(handle.get(), CURLUPART_URL, &normal, 0); code != CURLUE_OK)
    return std::unexpected(builder_error(std::nullopt, curl_url_strerror(code)));
  std::string url(normal);
  curl_free(normal);
  return url;
}

}  // namespace http
