/*
 * Checks and normalises http and https URLs, and resolves redirect targets, with libcurl's URL
 * parser. A text is first tested for a scheme by scheme_of, then percent_encoded escapes what a
 * browser would escape in its path, query and fragment, and parsed_url returns the parser's normal
 * form. For a redirect, the Location is set on the same handle after the source URL, so a relative
 * one resolves against it. Refusals become builder errors, or plain text for redirect_target.
 */
#include "url.hpp"

#include <curl/curl.h>

#include <cctype>
#include <initializer_list>
#include <memory>
#include <optional>

#include "http/client.hpp"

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
    // Any other byte before the colon, as the "/" in "a/b:c", means the text has no scheme.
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
  // Beyond the common set, each part escapes its own delimiters: "{" is escaped in a path but kept
  // in a query.
  switch (part) {
    case Part::Path: return byte == '`' || byte == '{' || byte == '}';
    case Part::Query: return byte == '\'';
    case Part::Fragment: return byte == '`';
  }
  return false;
}

// Where the path begins: after "scheme:" and after an authority ("//host"), which a reference
// relative to another URL may lack, one or both.
std::size_t path_start(std::string_view url) {
  const std::size_t after_scheme = scheme_of(url) ? url.find(':') + 1 : 0;
  if (url.substr(after_scheme, 2) != "//") return after_scheme;
  const auto end = url.find_first_of("/?#", after_scheme + 2);
  return end == std::string_view::npos ? url.size() : end;
}

struct UrlHandleFree {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleFree>;

// The parser's normal form of `texts` set in turn on one handle: each one after the first is
// resolved against the URL before it. The parser's message when one is refused.
std::expected<std::string, std::string> parsed_url(std::initializer_list<std::string_view> texts) {
  UrlHandle handle(curl_url());
  if (!handle) return std::unexpected(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
  for (const std::string_view text : texts) {
    const std::string encoded = percent_encoded(text);
    if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, encoded.c_str(), 0); code != CURLUE_OK)
      return std::unexpected(curl_url_strerror(code));
  }
  // The parser allocates the text, so it is copied into a std::string before curl_free releases
  // it.
  char* normal = nullptr;
  if (const CURLUcode code = curl_url_get(handle.get(), CURLUPART_URL, &normal, 0); code != CURLUE_OK)
    return std::unexpected(curl_url_strerror(code));
  std::string url(normal);
  curl_free(normal);
  return url;
}

bool is_web_url(std::string_view url) { return is_https(url) || is_plain_http(url); }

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
    // High nibble, then low: byte 0xE9 becomes "%E9". "%" itself is never escaped.
    encoded += '%';
    encoded += hex[byte >> 4];
    encoded += hex[byte & 0xf];
  }
  return encoded;
}

bool is_https(std::string_view url) { return has_scheme(url, "https"); }

bool is_plain_http(std::string_view url) { return has_scheme(url, "http"); }

Error tls_left(ErrorKind kind, std::string url, std::string_view what) {
  return Error{kind, std::move(url), std::string(what) + " from https to http refused"};
}

std::expected<void, Error> check_link_keeps_tls(bool after_tls, std::string_view link) {
  // The refused plain-http link is carried as the error's url, with the Builder kind.
  if (after_tls && is_plain_http(link)) return std::unexpected(tls_left(ErrorKind::Builder, std::string(link), "link"));
  return {};
}

std::expected<std::string, Error> checked_url(std::string_view text) {
  // A schemeless text is refused before the scheme test, and neither it nor a parser refusal
  // carries the url; only a disallowed scheme does.
  if (!scheme_of(text)) return std::unexpected(builder_error(std::nullopt, "relative URL without a base"));
  if (!is_web_url(text)) return std::unexpected(builder_error(std::string(text), "URL scheme is not allowed"));
  auto url = parsed_url({text});
  if (!url) return std::unexpected(builder_error(std::nullopt, std::move(url.error())));
  return std::move(*url);
}

std::expected<std::string, std::string> redirect_target(std::string_view from, std::string_view location) {
  if (scheme_of(location) && !is_web_url(location)) return std::unexpected("URL scheme is not allowed");
  return parsed_url({from, location});
}

}  // namespace http
