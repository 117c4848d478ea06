#pragma once
// One libcurl transfer on a worker thread: the easy handle with the client's default settings,
// and the classification of its failures.

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/client.hpp"
#include "http/error.hpp"

namespace http {

struct Head {
  long status = 0;
  std::optional<std::uint64_t> content_length;
};

class Transfer {
 public:
  // Takes each piece of the body as it arrives; false stops the transfer.
  using BodySink = std::function<bool(const Transfer&, std::string_view)>;
  // Asked now and then while the transfer runs, also while it waits; true stops it.
  using StopCheck = std::function<bool()>;

  // `url` has passed checked_url.
  Transfer(const Request& request, std::string url, BodySink sink, StopCheck stop = {});
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURLcode perform();
  // The head of the answer the body belongs to.
  Head head() const;
  // Whether the final answer's head was complete when the transfer ended: a failure after it is a
  // failure of the body.
  bool final_head_seen() const;
  Error failure(CURLcode code) const;

 private:
  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  void configure(const Request& request);
  std::string effective_url() const;
  long redirect_count() const;

  CURL* handle_;
  curl_slist* headers_ = nullptr;
  std::string url_;
  std::optional<std::string> body_;
  BodySink sink_;
  StopCheck stop_;
  // Redirects followed when the last complete non-interim head ended; absent before any.
  std::optional<long> head_seen_at_redirect_;
  char error_text_[CURL_ERROR_SIZE] = {};
};

}  // namespace http
