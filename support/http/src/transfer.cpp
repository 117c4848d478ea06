#include "transfer.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <utility>

#include "http/testing.hpp"
#include "platform/panic.hpp"
#include "platform/system.hpp"
#include "url.hpp"

namespace http {
namespace {

constexpr long max_redirects = 10;
constexpr long receive_buffer_bytes = 64 * 1024;
constexpr std::chrono::milliseconds default_idle_limit = std::chrono::seconds(60);

std::atomic<std::chrono::milliseconds::rep> idle_limit_ms = default_idle_limit.count();

void initialise_curl_once() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)result;
}

// libcurl leaves these to its command-line tool; the tool's order is kept so that both trust the same file.
std::optional<std::string> ca_file_from_environment() {
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    if (auto value = platform::environment_variable(name); value && !value->empty()) return value;
  }
  return std::nullopt;
}

// e.g. "no data arrived for 60 s"
std::string stall_text(std::chrono::milliseconds limit) {
  char seconds[32];
  const auto end = std::to_chars(seconds, seconds + sizeof seconds, std::chrono::duration<double>(limit).count()).ptr;
  return "no data arrived for " + std::string(seconds, end) + " s";
}

bool is_status_line(std::string_view line) { return line.starts_with("HTTP/"); }

// The value of a "Location:" header line without the blanks around it; absent for other lines
// and for an empty value.
std::optional<std::string> location_of(std::string_view line) {
  constexpr std::string_view name = "location:";
  const auto same_letter = [](char lower, char given) {
    return std::tolower(static_cast<unsigned char>(given)) == static_cast<unsigned char>(lower);
  };
  if (line.size() < name.size() || !std::equal(name.begin(), name.end(), line.begin(), same_letter))
    return std::nullopt;
  constexpr std::string_view blanks = " \t\r\n";
  const std::string_view value = line.substr(name.size());
  const auto first = value.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::nullopt;
  return std::string(value.substr(first, value.find_last_not_of(blanks) + 1 - first));
}

// Other 3xx answers (300 Multiple Choices, 304 Not Modified, 305 Use Proxy) are answers, even with a location.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The answers to a POST that turn it into a GET without a body, as browsers do.
bool turns_post_into_get(long status) { return status == 301 || status == 302 || status == 303; }

}  // namespace

std::chrono::milliseconds idle_limit() { return std::chrono::milliseconds(idle_limit_ms.load()); }

testing::IdleLimit::IdleLimit(std::chrono::milliseconds limit) { idle_limit_ms = limit.count(); }
testing::IdleLimit::~IdleLimit() { idle_limit_ms = default_idle_limit.count(); }

Transfer::Transfer(const Request& request, std::string url, HeadSink on_head, BodySink on_body)
    : url_(std::move(url)), body_(request.json_body), on_head_(std::move(on_head)), on_body_(std::move(on_body)) {
  initialise_curl_once();
  handle_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (!handle_ || !multi_) {
    curl_easy_cleanup(handle_);
    curl_multi_cleanup(multi_);
    platform::panic("out of memory: libcurl could not make its handles");
  }
  configure(request);
}

Transfer::~Transfer() {
  curl_multi_cleanup(multi_);
  curl_easy_cleanup(handle_);
  curl_slist_free_all(headers_);
}

void Transfer::configure(const Request& request) {
  curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
  if (auto ca_file = ca_file_from_environment()) curl_easy_setopt(handle_, CURLOPT_CAINFO, ca_file->c_str());
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_text_);
  curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
  if (request.method == Method::Post) {
    if (!body_) body_.emplace();
    posting_ = true;
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_->size()));
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body_->data());
    // The empty "Expect:" keeps libcurl from adding a header of its own to larger bodies.
    headers_ = curl_slist_append(headers_, "content-type: application/json");
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
  }
}

// Redirects are followed here rather than by libcurl, so that each hop is checked before anything
// is sent to it: once the exchange has used TLS, it never continues in clear.
std::expected<void, Error> Transfer::run() {
  bool used_tls = is_https(url_);
  for (long followed = 0;; ++followed) {
    if (auto performed = perform(); !performed) return performed;
    if (!redirecting_) return {};
    if (followed == max_redirects) return std::unexpected(Error{ErrorKind::Redirect, url_, "too many redirects"});
    auto target = redirect_target(url_, location_);
    if (!target) return std::unexpected(Error{ErrorKind::Redirect, url_, std::move(target.error())});
    if (used_tls && is_plain_http(*target))
      return std::unexpected(tls_left(ErrorKind::Redirect, url_, "redirect"));
    used_tls = used_tls || is_https(*target);
    follow(std::move(*target));
  }
}

void Transfer::follow(std::string target) {
  long status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  if (posting_ && turns_post_into_get(status)) {
    // The GET has no body, so nothing for a content type to describe.
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
    posting_ = false;
  }
  url_ = std::move(target);
  curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
}

void Transfer::interrupt() {
  interrupted_ = true;
  curl_multi_wakeup(multi_);
}

std::expected<void, Error> Transfer::perform() {
  head_complete_ = redirecting_ = final_head_seen_ = stalled_ = false;
  location_.clear();
  connected_after_ = secured_after_ = 0;
  error_text_[0] = '\0';
  if (const CURLMcode added = curl_multi_add_handle(multi_, handle_); added != CURLM_OK)
    return std::unexpected(phase_failure(curl_multi_strerror(added)));
  const CURLcode code = drive();
  curl_multi_remove_handle(multi_, handle_);
  if (code != CURLE_OK) return std::unexpected(failure(code));
  return {};
}

// Runs the one request until its answer has ended, waiting in between for the sockets, for an
// interruption, or for the moment the exchange has been idle too long.
CURLcode Transfer::drive() {
  last_arrival_ = Clock::now();
  while (true) {
    if (interrupted_) return CURLE_ABORTED_BY_CALLBACK;
    int running = 0;
    if (const CURLMcode code = curl_multi_perform(multi_, &running); code != CURLM_OK) {
      std::snprintf(error_text_, sizeof error_text_, "%s", curl_multi_strerror(code));
      return CURLE_FAILED_INIT;
    }
    note_handshakes();
    if (!hand_on()) return CURLE_WRITE_ERROR;
    if (running == 0) {
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE) return message->data.result;
      }
      return CURLE_OK;
    }
    const auto idle = Clock::now() - last_arrival_;
    if (idle >= idle_limit_) {
      stalled_ = true;
      return CURLE_OPERATION_TIMEDOUT;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(idle_limit_ - idle);
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(left.count()), nullptr);
  }
}

// The connection's and the TLS handshake's answers arrive before any line of the head.
void Transfer::note_handshakes() {
  curl_off_t connected = 0, secured = 0;
  curl_easy_getinfo(handle_, CURLINFO_CONNECT_TIME_T, &connected);
  curl_easy_getinfo(handle_, CURLINFO_APPCONNECT_TIME_T, &secured);
  if (connected == connected_after_ && secured == secured_after_) return;
  connected_after_ = connected;
  secured_after_ = secured;
  last_arrival_ = Clock::now();
}

size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  const std::string_view line(data, size * count);
  transfer.last_arrival_ = Clock::now();
  if (is_status_line(line)) {
    transfer.head_complete_ = false;
    transfer.location_.clear();
    return line.size();
  }
  if (transfer.head_complete_) return line.size();  // trailers after a chunked body
  if (auto location = location_of(line); location && transfer.location_.empty()) transfer.location_ = std::move(*location);
  if (line != "\r\n" && line != "\n") return line.size();

  long status = 0;
  curl_easy_getinfo(transfer.handle_, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return line.size();
  transfer.head_complete_ = true;
  transfer.redirecting_ = is_redirect(status) && !transfer.location_.empty();
  if (transfer.redirecting_) return line.size();
  transfer.final_head_seen_ = true;
  return transfer.on_head_(transfer.head()) ? line.size() : 0;
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  const std::string_view piece(data, size * count);
  transfer.last_arrival_ = Clock::now();
  // The body of a redirect is not the answer; only the final one is handed over.
  if (transfer.redirecting_) return piece.size();
  transfer.gathered_.append(piece);
  if (transfer.gathered_.size() >= receive_buffer_bytes && !transfer.hand_on()) return CURL_WRITEFUNC_ERROR;
  return piece.size();
}

bool Transfer::hand_on() {
  if (gathered_.empty()) return true;
  const bool taken = on_body_(std::exchange(gathered_, {}));
  gathered_.reserve(receive_buffer_bytes + CURL_MAX_WRITE_SIZE);
  // Counted after the sink: time the reader takes to make room is not the server's silence.
  last_arrival_ = Clock::now();
  return taken;
}

Head Transfer::head() const {
  Head head;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &head.status);
  curl_off_t length = -1;
  curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) head.content_length = static_cast<std::uint64_t>(length);
  return head;
}

// A failure after the final answer's head is a failure of its body; one before it, of the sending.
Error Transfer::phase_failure(std::string cause) const {
  if (final_head_seen_) return Error{ErrorKind::Body, std::nullopt, std::move(cause)};
  return Error{ErrorKind::Request, url_, std::move(cause)};
}

Error Transfer::failure(CURLcode code) const {
  if (stalled_) return phase_failure(stall_text(idle_limit_));
  return phase_failure(error_text_[0] ? error_text_ : curl_easy_strerror(code));
}

}  // namespace http
