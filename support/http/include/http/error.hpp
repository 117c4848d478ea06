#pragma once
// The HTTP client's error: a kind text, the URL where one is attached, and the cause.

#include <optional>
#include <string>

namespace http {

enum class ErrorKind { Builder, Request, Redirect, Body, Decode };

struct Error {
  ErrorKind kind;
  std::optional<std::string> url;
  std::optional<std::string> cause;

  static const char* kind_text(ErrorKind kind) {
    switch (kind) {
      case ErrorKind::Builder: return "builder error";
      case ErrorKind::Request: return "error sending request";
      case ErrorKind::Redirect: return "error following redirect";
      case ErrorKind::Body: return "request or response body error";
      case ErrorKind::Decode: return "error decoding response body";
    }
    return "error";
  }

  // e.g. "error sending request for url (http://127.0.0.1:1/): Connection refused"
  std::string message() const {
    std::string text = kind_text(kind);
    if (url) text += " for url (" + *url + ")";
    if (cause) text += ": " + *cause;
    return text;
  }
  std::string debug() const { return "http::Error { " + message() + " }"; }

  // A body that arrived whole but is not the expected answer; `cause` is the reader's text.
  static Error decode(std::string cause) { return Error{ErrorKind::Decode, std::nullopt, std::move(cause)}; }
};

}  // namespace http
