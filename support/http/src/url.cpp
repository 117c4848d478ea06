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

bool has_scheme(std::string_view url, std::string_view scheme) {
  const auto found = scheme_of(url);
  return found && *found == scheme;
}

enum class Part { Path, Query, Fragment };

// The sets of the URL standard for special schemes, less the C0 controls: those stay refused.
bool needs_escape(unsigned char byte, Part part) {
  if (byte >= 0x7f || byte == ' ' || byte == '"' || byte == '<' || byte == '>') return true;
  switch (part) {
    case Part::Path: return byte == '`' || byte == '{' || byte == '}';
    case Part::Query: return byte == '\'';
    case Part::Fragment: return byte == '`';
  }
  return false;
}

// Where the path begins: after "scheme://authority", or after "scheme:" without an authority.
std::size_t path_start(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return 0;
  if (url.substr(colon + 1, 2) != "//") return colon + 1;
  const auto end = url.find_first_of("/?#", colon + 3);
  return end == std::string_view::npos ? url.size() : end;
}

struct UrlHandleFree {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

}  // namespace

std::string percent_encoded(std::string_view url) {
  constexpr char hex[] = "0123456789ABCDEF";
  const std::size_t start = path_start(url);
  std::string encoded(url.substr(0, start));
  Part part = Part::Path;
  for (const char c : url.substr(start)) {
    if (c == '?' && part == Part::Path) part = Part::Query;
    else if (c == '#' && part != Part::Fragment) part = Part::Fragment;
    const auto byte = static_cast<unsigned char>(c);
    if (!needs_escape(byte, part)) {
      encoded += c;
      continue;
    }
    encoded += '%';
    encoded += hex[byte >> 4];
    encoded += hex[byte & 0xf];
  }
  return encoded;
}

bool is_https(std::string_view url) { return has_scheme(url, "https"); }

bool is_plain_http(std::string_view url) { return has_scheme(url, "http"); }

std::expected<std::string, Error> checked_url(std::string_view text) {
  const auto scheme = scheme_of(text);
  if (!scheme) return std::unexpected(builder_error(std::nullopt, "relative URL without a base"));
  if (*scheme != "http" && *scheme != "https")
    return std::unexpected(builder_error(std::string(text), "URL scheme is not allowed"));

  std::unique_ptr<CURLU, UrlHandleFree> handle(curl_url());
  if (!handle) return std::unexpected(builder_error(std::nullopt, curl_url_strerror(CURLUE_OUT_OF_MEMORY)));
  const std::string encoded = percent_encoded(text);
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, encoded.c_str(), 0); code != CURLUE_OK)
    return std::unexpected(builder_error(std::nullopt, curl_url_strerror(code)));
  char* normal = nullptr;
  if (const CURLUcode code = curl_url_get(handle.get(), CURLUPART_URL, &normal, 0); code != CURLUE_OK)
    return std::unexpected(builder_error(std::nullopt, curl_url_strerror(code)));
  std::string url(normal);
  curl_free(normal);
  return url;
}

}  // namespace http
