#include <future>
#include <variant>

#include "http/client.hpp"
#include "runtime/handoff.hpp"
#include "runtime/runtime.hpp"
#include "transfer.hpp"
#include "url.hpp"

namespace http {
namespace {

// Pieces waiting between the worker and the reader: with 64 KiB receive buffers about 1 MiB.
constexpr std::size_t queued_pieces = 16;

struct Finished {
  std::optional<Error> failure;
};
using Piece = std::variant<Head, std::string, Finished>;

}  // namespace

// The head goes first, as soon as it is complete, then the body's pieces, then how the exchange
// ended.
struct BodyStream::Shared {
  Shared(const Request& request, std::string url)
      : transfer(
            request, std::move(url), [this](const Head& arrived) { return pieces.push(arrived); },
            [this](std::string&& piece) { return pieces.push(std::move(piece)); }) {}

  // On the worker.
  void run() {
    auto ran = transfer.run();
    pieces.push(Finished{ran ? std::nullopt : std::optional(std::move(ran.error()))});
  }

  runtime::Handoff<Piece> pieces{queued_pieces};
  Transfer transfer;
  std::future<void> worker;
  Head head;
  bool finished = false;
};

namespace {

// Closes the queue when the worker's job ends, however it ends, so that the reader never waits
// for a piece that cannot come.
struct CloseWhenDone {
  runtime::Handoff<Piece>& pieces;
  ~CloseWhenDone() { pieces.close(); }
};

}  // namespace

BodyStream::BodyStream(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
BodyStream::BodyStream(BodyStream&&) noexcept = default;

BodyStream::~BodyStream() {
  if (!shared_) return;
  shared_->pieces.close();
  shared_->transfer.interrupt();
  if (shared_->worker.valid()) shared_->worker.wait();
}

long BodyStream::status() const { return shared_->head.status; }

std::optional<std::uint64_t> BodyStream::content_length() const { return shared_->head.content_length; }

std::expected<std::optional<std::string>, Error> BodyStream::next_chunk() {
  while (!shared_->finished) {
    auto piece = shared_->pieces.pop();
    if (!piece) {
      shared_->finished = true;
      shared_->worker.get();  // rethrows what ended the worker's job early
      break;
    }
    if (auto* chunk = std::get_if<std::string>(&*piece)) {
      if (!chunk->empty()) return std::move(*chunk);
      continue;
    }
    shared_->finished = true;
    if (auto& failure = std::get<Finished>(*piece).failure) return std::unexpected(std::move(*failure));
  }
  return std::nullopt;
}

std::expected<BodyStream, Error> open(const Request& request) {
  auto url = checked_url(request.url);
  if (!url) return std::unexpected(std::move(url.error()));
  auto shared = std::make_unique<BodyStream::Shared>(request, std::move(*url));
  BodyStream::Shared& state = *shared;
  state.worker = runtime::Runtime::current().start([&state] {
    CloseWhenDone closer{state.pieces};
    state.run();
  });
  BodyStream stream(std::move(shared));
  auto first = state.pieces.pop();
  if (first) {
    if (auto* head = std::get_if<Head>(&*first)) {
      state.head = *head;
      return stream;
    }
    if (auto& failure = std::get<Finished>(*first).failure) return std::unexpected(std::move(*failure));
  }
  state.finished = true;
  state.worker.get();
  return std::unexpected(Error{ErrorKind::Request, request.url, "the transfer ended without an answer"});
}

}  // namespace http
