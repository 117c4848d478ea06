#include "transfer.hpp"

#include <cstdlib>
#include <new>

#include "platform/system.hpp"

namespace http {
namespace {

constexpr long max_redirects = 10;
constexpr long receive_buffer_bytes = 64 * 1024;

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

}  // namespace

Transfer::Transfer(const Request& request, std::string url, BodySink sink, StopCheck stop)
    : url_(std::move(url)), body_(request.json_body), sink_(std::move(sink)), stop_(std::move(stop)) {
  initialise_curl_once();
  handle_ = curl_easy_init();
  if (!handle_) throw std::bad_alloc();
  configure(request);
}

Transfer::~Transfer() {
  curl_easy_cleanup(handle_);
  curl_slist_free_all(headers_);
}

void Transfer::configure(const Request& request) {
  curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, max_redirects);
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
  if (stop_) {
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
  }
  if (request.method == Method::Post) {
    if (!body_) body_.emplace();
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_->size()));
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body_->data());
    // The empty "Expect:" keeps libcurl from adding a header of its own to larger bodies.
    headers_ = curl_slist_append(headers_, "content-type: application/json");
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
  }
}

CURLcode Transfer::perform() { return curl_easy_perform(handle_); }

size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.handle_, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) transfer.head_seen_at_redirect_ = transfer.redirect_count();
  }
  return size * count;
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  if (!transfer.sink_(transfer, std::string_view(data, size * count))) return CURL_WRITEFUNC_ERROR;
  return size * count;
}

int Transfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(self)->stop_() ? 1 : 0;
}

Head Transfer::head() const {
  Head head;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &head.status);
  curl_off_t length = -1;
  curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) head.content_length = static_cast<std::uint64_t>(length);
  return head;
}

bool Transfer::final_head_seen() const { return head_seen_at_redirect_ == redirect_count(); }

long Transfer::redirect_count() const {
  long count = 0;
  curl_easy_getinfo(handle_, CURLINFO_REDIRECT_COUNT, &count);
  return count;
}

std::string Transfer::effective_url() const {
  const char* url = nullptr;
  curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &url);
  return url ? url : url_;
}

Error Transfer::failure(CURLcode code) const {
  const std::string cause = error_text_[0] ? error_text_ : curl_easy_strerror(code);
  if (code == CURLE_TOO_MANY_REDIRECTS) return Error{ErrorKind::Redirect, effective_url(), "too many redirects"};
  if (final_head_seen()) return Error{ErrorKind::Body, std::nullopt, cause};
  return Error{ErrorKind::Request, effective_url(), cause};
}

}  // namespace http
