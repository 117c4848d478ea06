#pragma once
// One exchange on a worker thread: the libcurl handles with the client's default settings, the
// redirects it follows, the final answer handed over as it arrives, and the classification of
// its failures.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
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

// How long an exchange may go without receiving anything before it fails.
std::chrono::milliseconds idle_limit();

class Transfer {
 public:
  // Take the final answer's head as soon as it is complete, then each piece of its body; false
  // stops the exchange.
  using HeadSink = std::function<bool(const Head&)>;
  using BodySink = std::function<bool(std::string&&)>;

  // `url` has passed checked_url.
  Transfer(const Request& request, std::string url, HeadSink on_head, BodySink on_body);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Runs the exchange on the calling thread until the final body has ended or it fails.
  std::expected<void, Error> run();
  // From any thread: makes a running exchange stop soon; run() then returns a failure.
  void interrupt();
  // The URL of the answer, after the redirects followed so far.
  const std::string& url() const { return url_; }

 private:
  using Clock = std::chrono::steady_clock;

  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);
  // Hands the gathered body bytes to the sink; false when it refuses them.
  bool hand_on();
  void configure(const Request& request);
  std::expected<void, Error> perform();
  CURLcode drive();
  void note_handshakes();
  void follow(std::string target);
  Head head() const;
  Error phase_failure(std::string cause) const;
  Error failure(CURLcode code) const;

  CURL* handle_;
  CURLM* multi_;
  curl_slist* headers_ = nullptr;
  std::string url_;
  std::optional<std::string> body_;
  bool posting_ = false;
  HeadSink on_head_;
  BodySink on_body_;
  const std::chrono::milliseconds idle_limit_ = idle_limit();
  std::atomic<bool> interrupted_ = false;

  // The answer being read.
  bool head_complete_ = false;
  std::string location_;  // the first non-empty Location of the answer
  bool redirecting_ = false;
  bool final_head_seen_ = false;
  bool stalled_ = false;
  Clock::time_point last_arrival_;
  // Body bytes not yet handed on: libcurl gives them 16 KiB at a time, the sink takes them in
  // pieces of about a receive buffer.
  std::string gathered_;
  // When the connection and the TLS session were made (µs after the start; 0 until then).
  curl_off_t connected_after_ = 0;
  curl_off_t secured_after_ = 0;
  char error_text_[CURL_ERROR_SIZE] = {};
};

}  // namespace http
