/*
 * Streams a GET answer into an anonymous temporary file, chunk by chunk, with a progress bar sized
 * by the declared length; download_client opens the request, file and bar, and save_body runs the
 * loop between them.
 */
#include "update/download.hpp"

#include <span>

#include "http/client.hpp"
#include "progress/bar.hpp"

namespace virovudized {
namespace {

// Writes the body's chunks to the file in arrival order, telling the bar the count so far.
std::expected<void, LauncherError> save_body(http::BodyStream& body, tempfs::File& file, progress::Bar& bar) {
  std::uint64_t received = 0;
  for (;;) {
    auto chunk = body.next_chunk();
    if (!chunk) return std::unexpected(LauncherError::RequestErr{std::move(chunk.error())});
    // An absent chunk means the body has ended.
    if (!*chunk) return {};
    const std::string& bytes = **chunk;
    received += bytes.size();
    // The bar gets the running total, so chunks of 100 and 250 bytes show 100 then 350; it moves
    // before the write, even one that then fails.
    bar.set_position(received);
    if (auto written = file.write_all(std::as_bytes(std::span(bytes.data(), bytes.size()))); !written)
      return std::unexpected(LauncherError::FileErr{std::move(written.error())});
  }
}

}  // namespace

std::expected<tempfs::File, LauncherError> download_client(std::string_view link) {
  auto body = http::open(http::Request::get(std::string(link)));
  if (!body) return std::unexpected(LauncherError::RequestErr{std::move(body.error())});
  auto file = tempfs::anonymous_file();
  if (!file) return std::unexpected(LauncherError::FileErr{std::move(file.error())});
  progress::Bar bar(body->content_length());
  if (auto saved = save_body(*body, *file, bar); !saved) return std::unexpected(std::move(saved.error()));
  bar.finish();
  return std::move(*file);
}

}  // namespace virovudized
