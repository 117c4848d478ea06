#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "http/error.hpp"

namespace http {

// The absolute http or https URL in the parser's normal form, or the builder error that refuses it.
// What a browser would percent-encode in it is encoded first (see percent_encoded).
std::expected<std::string, Error> checked_url(std::string_view text);

// `url` with the bytes of its path, query and fragment that a browser percent-encodes written as
// "%XX": space, non-ASCII bytes, and the delimiters each part forbids. Existing escapes stay.
std::string percent_encoded(std::string_view url);

// The URL a redirect from `from` (a checked URL) to `location` (an answer's Location, absolute or
// relative) goes to, encoded as checked_url encodes; else why it cannot be followed.
std::expected<std::string, std::string> redirect_target(std::string_view from, std::string_view location);

bool is_https(std::string_view url);
bool is_plain_http(std::string_view url);

// The refusal of going on in clear to `url` after TLS: "{what} from https to http refused".
Error tls_left(ErrorKind kind, std::string url, std::string_view what);

}  // namespace http
