#include "test_server.hpp"

#include <httplib.h>
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
#include <openssl/ssl.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <thread>
#include <variant>

namespace test_server {

// Checks that the lengths match first, so the case-insensitive compare covers whole names and a
// prefix never matches. The first matching header wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  }
  return std::nullopt;
}

namespace {

// Largest slice read from a file per provider call: a 600 KiB file goes out as 256 KiB, 256 KiB
// and 88 KiB.
constexpr std::size_t file_piece_bytes = 256 * 1024;

struct Scripted {
  std::vector<Answer> answers;
  // Index of the answer to give next. dispatch stops it at the last answer, so that answer
  // repeats.
  std::size_t next = 0;
};
struct Handled {
  std::function<Answer(const RecordedRequest&)> handler;
};
struct ServedFile {
  std::filesystem::path file;
  Delivery delivery;
};
struct Redirect {
  std::string location;
  int status;
};
struct Stalled {};
struct HeldBody {
  Answer answer;
};
struct Trickled {
  std::string body;
  std::size_t pieces;
  std::chrono::milliseconds gap;
};
using Route = std::variant<Scripted, Handled, ServedFile, Redirect, Stalled, HeldBody, Trickled>;

// cpp-httplib files the peer's and its own address among the headers.
const std::set<std::string> server_bookkeeping = {"LOCAL_ADDR", "LOCAL_PORT", "REMOTE_ADDR", "REMOTE_PORT"};

RecordedRequest record_of(const httplib::Request& request) {
  // The record copies the body and headers, so it outlives the cpp-httplib request it was made
  // from.
  RecordedRequest record{request.method, request.path, request.target, request.version, {}, request.body};
  for (const auto& [key, value] : request.headers) {
    if (!server_bookkeeping.contains(key)) record.headers.emplace_back(key, value);
  }
  return record;
}

// The status and content type always come from the Answer, whose defaults are 200 and JSON.
void answer_with(httplib::Response& response, const Answer& answer) {
  response.status = answer.status;
  response.set_content(answer.body, answer.content_type.c_str());
}

// Sends the file piece by piece; a delivery that fails stops after half of it, and the false
// return makes the server drop the connection there.
void send_file(httplib::Response& response, const ServedFile& served) {
  auto stream = std::make_shared<std::ifstream>(served.file, std::ios::binary);
  if (!*stream) throw std::runtime_error("cannot open " + served.file.string());
  const std::uint64_t size = std::filesystem::file_size(served.file);
  // Truncated and ClosedMidBody stop at half the file; Undeclared and ClosedMidBody use chunked
  // encoding.
  const bool fails = served.delivery == Delivery::Truncated || served.delivery == Delivery::ClosedMidBody;
  const bool chunked = served.delivery == Delivery::Undeclared || served.delivery == Delivery::ClosedMidBody;
  // With a 1000-byte file and a failing delivery, 500 bytes go out, and the next call returns
  // false to drop the connection.
  const std::uint64_t sent_limit = fails ? size / 2 : size;
  // The stream and the count are shared pointers because the provider lambda is copied into
  // cpp-httplib and called once per piece, and every copy must see the same progress.
  auto sent = std::make_shared<std::uint64_t>(0);
  // A chunked body ends with done(); a declared one ends when its length has been sent.
  const bool paced = served.delivery == Delivery::Paced;
  auto send_piece = [stream, sent, sent_limit, size, fails, chunked, paced](httplib::DataSink& sink) {
    // Reached only after the last piece, or at once for an empty file. A declared body that is
    // complete simply ends with done().
    if (*sent >= sent_limit) {
      if (fails) return false;
      sink.done();
      return true;
    }
    if (paced) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string piece(std::min<std::uint64_t>(file_piece_bytes, sent_limit - *sent), '\0');
    stream->read(piece.data(), static_cast<std::streamsize>(piece.size()));
    *sent += piece.size();
    if (!sink.write(piece.data(), piece.size())) return false;
    // A chunked body ends as soon as its last piece is written. A ClosedMidBody body never reaches
    // size, so it gets no terminating chunk.
    if (*sent == size && chunked) sink.done();
    return true;
  };
  if (!chunked) {
    // The declared length is the full file size even for Truncated, so the client expects more
    // than it receives.
    response.set_content_provider(size, "application/zip",
                                  [send_piece](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    return send_piece(sink);
                                  });
  } else {
    response.set_chunked_content_provider("application/zip", [send_piece](std::size_t, httplib::DataSink& sink) {
      return send_piece(sink);
    });
  }
}

// Sends `body` in `pieces` parts of about equal size, sleeping `gap` before every part but the first.
void trickle_body(httplib::Response& response, const Trickled& trickled) {
  auto sent = std::make_shared<std::size_t>(0);
  // The part size never falls to 0, even for an empty body or zero pieces. With 10 bytes in 3
  // pieces, part is 3 and the parts are 3, 3 and 4.
  const std::size_t part = std::max<std::size_t>(1, trickled.body.size() / std::max<std::size_t>(1, trickled.pieces));
  response.set_content_provider(
      trickled.body.size(), "application/zip", [trickled, sent, part](std::size_t, std::size_t, httplib::DataSink& sink) {
        // The pause comes before every part except the first, so headers and the first part go out
        // at once.
        if (*sent > 0) std::this_thread::sleep_for(trickled.gap);
        const std::string_view rest = std::string_view(trickled.body).substr(*sent);
        const std::size_t size = rest.size() < 2 * part ? rest.size() : part;  // the last part takes the rest
        *sent += size;
        return sink.write(rest.data(), size);
      });
}

}  // namespace

// State shared by the listener thread, the connection threads and the test's thread. Everything
// from routes down is read or written only under mutex.
struct Server::Impl {
  std::unique_ptr<httplib::Server> server;
  bool tls = false;
  int port = 0;
  std::thread listener;
  mutable std::mutex mutex;
  std::map<std::string, Route> routes;
  std::vector<RecordedRequest> requests;
  std::vector<std::string> protocols;
  std::vector<std::string> negotiated;
  std::condition_variable hold_ended;
  bool released = false;
  // Counts held bodies whose wait ended and whose write began, as read by
  // Server::held_bodies_sent().
  std::size_t held_bodies_sent = 0;

  void wait_for_release(std::unique_lock<std::mutex>& lock) {
    // The wait ends on release() or after longest_hold, whichever comes first. The condition wait
    // gives up the mutex while waiting, so other requests go on.
    hold_ended.wait_for(lock, longest_hold, [&] { return released; });
  }

  void hold_body(httplib::Response& response, const HeldBody& held) {
    response.status = held.answer.status;
    response.set_content_provider(held.answer.body.size(), held.answer.content_type.c_str(),
                                  [this, body = held.answer.body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    std::unique_lock lock(mutex);
                                    wait_for_release(lock);
                                    ++held_bodies_sent;
                                    // Unlocks before writing, so a slow client cannot block other
                                    // requests or the test's own calls on the server.
                                    lock.unlock();
                                    return sink.write(body.data(), body.size());
                                  });
  }

  void dispatch(const httplib::Request& request, httplib::Response& response) {
    // The record is built before locking, so only the append and the route lookup happen under the
    // mutex.
    RecordedRequest record = record_of(request);
    std::unique_lock lock(mutex);
    requests.push_back(record);
    const auto route = routes.find(request.path);
    // An unknown path is still recorded and then answered with 404 and an empty body.
    if (route == routes.end()) {
      response.status = 404;
      return;
    }
    if (auto* scripted = std::get_if<Scripted>(&route->second)) {
      answer_with(response, scripted->answers.at(scripted->next));
      // With answers A and B, requests get A, B, B, B and so on; script() guarantees at least one
      // answer, so size() - 1 never wraps.
      scripted->next = std::min(scripted->next + 1, scripted->answers.size() - 1);
    } else if (auto* handled = std::get_if<Handled>(&route->second)) {
      // The handler is copied and the lock dropped before calling it, so a handler may call back
      // into the server, and a route replaced meanwhile cannot destroy the running handler.
      auto handler = handled->handler;
      lock.unlock();
      answer_with(response, handler(record));
    } else if (auto* served = std::get_if<ServedFile>(&route->second)) {
      send_file(response, *served);
    } else if (auto* redirect = std::get_if<Redirect>(&route->second)) {
      response.set_redirect(redirect->location, redirect->status);
    } else if (std::holds_alternative<Stalled>(route->second)) {
      // Blocks this connection thread, with the mutex given up during the wait, before any header
      // is sent; afterwards it answers 200 with an empty body.
      wait_for_release(lock);
      answer_with(response, Answer{200, ""});
    } else if (auto* held = std::get_if<HeldBody>(&route->second)) {
      hold_body(response, *held);
    } else {
      // Trickled is the one alternative left, so std::get cannot throw here.
      trickle_body(response, std::get<Trickled>(route->second));
    }
  }

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  // Agrees on the first of the server's protocols that the client offers, and notes it.
  static int select_protocol(SSL*, const unsigned char** out, unsigned char* out_length,
                             const unsigned char* offered, unsigned int offered_length, void* argument) {
    // argument is the Impl pointer handed over when the callback was registered in the Server
    // constructor.
    auto& impl = *static_cast<Impl*>(argument);
    std::lock_guard lock(impl.mutex);
    // The server's order of preference comes first, so with protocols {"http/1.1", "h2"} and a
    // client offering both, "http/1.1" is chosen.
    for (const std::string& wanted : impl.protocols) {
      // The offer is a list of names, each after its length byte.
      for (unsigned int at = 0; at < offered_length; at += 1u + offered[at]) {
        const std::string_view name(reinterpret_cast<const char*>(offered + at + 1),
                                    std::min<unsigned int>(offered[at], offered_length - at - 1));
        if (name != wanted) continue;
        *out = offered + at + 1;
        *out_length = offered[at];
        impl.negotiated.push_back(wanted);
        return SSL_TLSEXT_ERR_OK;
      }
    }
    // A connection that agrees on nothing is logged as an empty string, keeping one entry per ALPN
    // callback, and NOACK means no protocol is agreed.
    impl.negotiated.emplace_back();
    return SSL_TLSEXT_ERR_NOACK;
  }
#endif

  void set_route(std::string path, Route route) {
    std::lock_guard lock(mutex);
    // Setting a route again replaces the previous one, and a Scripted route starts again from its
    // first answer.
    routes.insert_or_assign(std::move(path), std::move(route));
  }
};

Server::Server(std::optional<Tls> tls, std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  if (tls) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    auto server = std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str());
    impl_->protocols = tls->protocols;
    // The ALPN callback is registered only with a usable TLS context and at least one protocol, so
    // servers without protocols leave negotiated_protocols() empty.
    if (server->is_valid() && !impl_->protocols.empty())
      SSL_CTX_set_alpn_select_cb(server->ssl_context(), &Impl::select_protocol, impl_.get());
    impl_->server = std::move(server);
    impl_->tls = true;
#else
    throw std::runtime_error("test server: built without TLS");
#endif
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  if (!impl_->server->is_valid()) throw std::runtime_error("test server: cannot load the TLS certificate");
  // The lambda holds a raw Impl pointer; stop(), which the destructor calls, joins the listener
  // before impl_ is destroyed.
  auto dispatch = [impl = impl_.get()](const httplib::Request& request, httplib::Response& response) {
    impl->dispatch(request, response);
  };
  impl_->server->Get(".*", dispatch);
  impl_->server->Post(".*", dispatch);
  // Idle kept-alive connections close after 1 second, so stopping the server does not wait long
  // for them.
  impl_->server->set_keep_alive_timeout(1);
  // bind_to_any_port returns the port it chose, while bind_to_port returns only success, so its
  // failure becomes -1 and both cases share the check below.
  impl_->port = port == 0 ? impl_->server->bind_to_any_port("127.0.0.1")
                          : (impl_->server->bind_to_port("127.0.0.1", port) ? port : -1);
  if (impl_->port <= 0) throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  impl_->listener = std::thread([server = impl_->server.get()] { server->listen_after_bind(); });
  // A stop before the accept loop runs would be missed, and the loop would never end.
  while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Server::~Server() { stop(); }

void Server::stop() {
  // After the first stop the listener has been joined, so the destructor's call does nothing.
  if (!impl_->listener.joinable()) return;
  release();  // held answers would keep the server's threads, and so its stop, waiting
  impl_->server->stop();
  impl_->listener.join();
}

std::uint16_t Server::port() const { return static_cast<std::uint16_t>(impl_->port); }

std::string Server::base_url() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

void Server::script(std::string path, std::vector<Answer> answers) {
  // Rejected here because dispatch indexes the answers and relies on there being at least one.
  if (answers.empty()) throw std::invalid_argument("test server: a script needs at least one answer");
  impl_->set_route(std::move(path), Scripted{std::move(answers)});
}

void Server::handle(std::string path, std::function<Answer(const RecordedRequest&)> handler) {
  impl_->set_route(std::move(path), Handled{std::move(handler)});
}

// A script of one 200 answer, which therefore repeats for every request.
void Server::serve_metadata(std::string body, std::string path) { script(std::move(path), {Answer{200, std::move(body)}}); }

void Server::serve_file(std::string path, std::filesystem::path file, Delivery delivery) {
  impl_->set_route(std::move(path), ServedFile{std::move(file), delivery});
}

void Server::redirect(std::string path, std::string location, int status) {
  impl_->set_route(std::move(path), Redirect{std::move(location), status});
}

void Server::stall(std::string path) { impl_->set_route(std::move(path), Stalled{}); }

void Server::hold_body(std::string path, Answer answer) {
  impl_->set_route(std::move(path), HeldBody{std::move(answer)});
}

void Server::release() {
  std::lock_guard lock(impl_->mutex);
  impl_->released = true;
  impl_->hold_ended.notify_all();
}

std::size_t Server::held_bodies_sent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->held_bodies_sent;
}

void Server::trickle(std::string path, std::string body, std::size_t pieces, std::chrono::milliseconds gap) {
  impl_->set_route(std::move(path), Trickled{std::move(body), pieces, gap});
}

std::vector<std::string> Server::negotiated_protocols() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->negotiated;
}

std::vector<RecordedRequest> Server::requests() const {
  // Returns a copy, so the caller can read it while new requests are being recorded.
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// Filters one snapshot from requests(), keeping the order in which requests arrived.
std::vector<RecordedRequest> Server::requests_to(std::string_view path) const {
  std::vector<RecordedRequest> found;
  for (const auto& request : requests())
    if (request.path == path) found.push_back(request);
  return found;
}

std::vector<std::string> Server::bodies_sent_to(std::string_view path) const {
  std::vector<std::string> bodies;
  for (const auto& request : requests_to(path)) bodies.push_back(request.body);
  return bodies;
}

std::vector<std::string> Server::paths_requested() const {
  std::vector<std::string> paths;
  for (const auto& request : requests()) paths.push_back(request.path);
  return paths;
}

namespace {

void run_openssl(const std::string& arguments) {
  // The tool's output is discarded, so a failure is seen only as a nonzero exit status from the
  // shell.
  const std::string command = "openssl " + arguments + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("test certificates: failed: " + command);
}

// Wraps the path in single quotes so that spaces in it reach openssl as one argument.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

TestCertificates make_test_certificates(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // Files keep fixed names in folder, so a second call overwrites the previous certificates.
  const TestCertificates made{folder / "ca.pem", Tls{folder / "server.pem", folder / "server.key"}};
  const auto ca_key = folder / "ca.key", request = folder / "server.csr", extensions = folder / "server.ext";
  std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n";
  const std::string new_key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
  // First a self-signed CA with a new P-256 key that has no passphrase, valid for 2 days; then a
  // signing request for the server key; then the CA signs it with those extensions.
  run_openssl("req -x509 " + new_key + "-days 2 -subj /CN=virovudized-test-ca -keyout " + quoted(ca_key) +
              " -out " + quoted(made.ca_certificate));
  run_openssl("req " + new_key + "-subj /CN=127.0.0.1 -keyout " + quoted(made.server.key) + " -out " +
              quoted(request));
  run_openssl("x509 -req -days 2 -in " + quoted(request) + " -CA " + quoted(made.ca_certificate) + " -CAkey " +
              quoted(ca_key) + " -CAcreateserial -extfile " + quoted(extensions) + " -out " +
              quoted(made.server.certificate));
  return made;
}

}  // namespace test_server
