/*
 * Tests the streaming side of the HTTP client. http::open returns the status and declared length
 * once the head arrives; next_chunk then hands out the body piece by piece until an empty optional
 * marks its end, or until an error reports a cut or a stall. stream_all drains a stream into a
 * Streamed record, and peak_resident_kib reads the process's peak resident memory so tests can
 * show that a large body is never held whole. fetch, which reads an answer whole, is checked
 * against its size limit at exactly the limit and one byte over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fixture.hpp"
#include "http/client.hpp"

namespace http_test {
namespace {

using testing::StartsWith;

// Read in binary so the expected content matches the served bytes exactly.
std::string file_content(const std::filesystem::path& path) {
  std::ostringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return content.str();
}

// The status and declared length, then the body as the chunks delivered it, or the failure's message.
struct Streamed {
  long status = 0;
  std::optional<std::uint64_t> length;
  std::string body;
  std::optional<std::string> failure;
};

// A failed open leaves status 0 and no length, with the open's message as the failure. Each chunk
// that arrives is expected to be non-empty, so only an empty optional ends the body.
Streamed stream_all(const std::string& url) {
  auto stream = http::open(http::Request::get(url));
  if (!stream) return Streamed{0, std::nullopt, "", stream.error().message()};
  Streamed streamed{stream->status(), stream->content_length(), "", std::nullopt};
  while (true) {
    auto chunk = stream->next_chunk();
    if (!chunk) {
      streamed.failure = chunk.error().message();
      break;
    }
    if (!*chunk) break;
    EXPECT_FALSE((*chunk)->empty());
    streamed.body += **chunk;
  }
  return streamed;
}

// VmHWM is the peak resident set in kB. stol parses the number after the 6-character label,
// skipping the spaces before it and stopping at the unit. Returns 0 if the line is absent.
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

TEST_F(HttpTest, StreamsTheBodyInOrderWithItsDeclaredLength) {
  // The size, 3 MiB + 17 bytes, is not a round number, so the body ends in a partial piece.
  const auto pack = patterned_file(folder, 3 * 1024 * 1024 + 17);
  server.serve_file("/declared", pack, test_server::Delivery::Declared);
  server.serve_file("/undeclared", pack, test_server::Delivery::Undeclared);
  server.script("/missing", {{404, "not here"}});
  const std::string content = file_content(pack);

  const auto declared = stream_all(server.base_url() + "/declared");
  EXPECT_EQ(declared.failure, std::nullopt);
  EXPECT_EQ(declared.status, 200);
  EXPECT_EQ(declared.length, content.size());
  EXPECT_TRUE(declared.body == content);

  const auto undeclared = stream_all(server.base_url() + "/undeclared");
  EXPECT_EQ(undeclared.failure, std::nullopt);
  EXPECT_EQ(undeclared.length, std::nullopt);
  EXPECT_TRUE(undeclared.body == content);

  // An error status still opens a stream: the 404 delivers its head and its body rather than a
  // failure.
  const auto missing = stream_all(server.base_url() + "/missing");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.length, 8u);
  EXPECT_EQ(missing.body, "not here");
}

TEST_F(HttpTest, AStreamCutShortEndsWithABodyErrorAfterWhatArrived) {
  const auto pack = patterned_file(folder, 1024 * 1024);
  server.serve_file("/truncated", pack, test_server::Delivery::Truncated);
  server.serve_file("/closed", pack, test_server::Delivery::ClosedMidBody);
  const std::string content = file_content(pack);
  for (const std::string path : {"/truncated", "/closed"}) {
    const auto streamed = stream_all(server.base_url() + path);
    EXPECT_EQ(streamed.status, 200) << path;
    EXPECT_THAT(streamed.failure.value_or(""), StartsWith("request or response body error: transfer closed with "));
    EXPECT_TRUE(content.starts_with(streamed.body)) << path;
  }
  // The truncated delivery still declares the full length in its head, checked here on a fresh
  // stream.
  EXPECT_EQ(stream_all(server.base_url() + "/truncated").length, content.size());
}

TEST_F(HttpTest, TheHeadArrivesWithoutWaitingForTheBody) {
  server.hold_body("/authserver/signout", {200, "held back"});
  {
    auto stream = http::open(http::Request::post_json(server.base_url() + "/authserver/signout", "{}"));
    ASSERT_TRUE(stream) << stream.error().message();
    EXPECT_EQ(stream->status(), 200);
  }
  // Neither the head nor dropping the stream waited for the body.
  EXPECT_EQ(server.held_bodies_sent(), 0u);

  // A second stream on the same path gets the body only after release, and its first chunk is the
  // whole held text.
  auto stream = http::open(http::Request::get(server.base_url() + "/authserver/signout"));
  ASSERT_TRUE(stream);
  server.release();
  const auto chunk = stream->next_chunk();
  ASSERT_TRUE(chunk && *chunk);
  EXPECT_EQ(**chunk, "held back");
}

// A stream dropped after one chunk of a 32 MiB file; a later fetch from the same server still
// being answered shows the server was not left stuck sending the rest.
TEST_F(HttpTest, AnAbandonedStreamStopsItsTransfer) {
  const auto pack = patterned_file(folder, 32 * 1024 * 1024);
  server.serve_file("/pack.zip", pack);
  {
    auto stream = http::open(http::Request::get(server.base_url() + "/pack.zip"));
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->next_chunk());
  }
  server.serve_metadata("still serving");
  const auto after = http::fetch(http::Request::get(server.base_url() + "/"));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "still serving");
}

TEST_F(HttpTest, StreamingALargeBodyKeepsMemorySmall) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so the peak says nothing here";
#endif
#ifdef _WIN32
  GTEST_SKIP() << "the peak is read from /proc/self/status, which Windows does not have";
#endif
  // resize_file extends the empty file to 256 MiB of zeros, which costs little disk when the file
  // system stores it sparse.
  const auto pack = folder / "sparse.zip";
  std::ofstream(pack, std::ios::binary).close();
  std::filesystem::resize_file(pack, 256ull * 1024 * 1024);
  server.serve_file("/pack.zip", pack);
  const long peak_before = peak_resident_kib();

  auto stream = http::open(http::Request::get(server.base_url() + "/pack.zip"));
  ASSERT_TRUE(stream);
  std::uint64_t received = 0;
  while (true) {
    auto chunk = stream->next_chunk();
    ASSERT_TRUE(chunk) << chunk.error().message();
    if (!*chunk) break;
    received += (*chunk)->size();
  }
  EXPECT_EQ(received, stream->content_length());
  // Growth must stay under 32 * 1024 KiB, an eighth of the 256 MiB body, so the body was never
  // held whole.
  EXPECT_LT(peak_resident_kib() - peak_before, 32 * 1024);
}

TEST_F(HttpTest, AnAnswerReadWholeStopsAtItsLimitWithMemoryKeptSmall) {
  const std::string too_large =
      "request or response body error: the body is larger than the limit of 4 MiB (4194304 bytes)";
  const auto huge = folder / "huge.json";
  std::ofstream(huge, std::ios::binary).close();
  std::filesystem::resize_file(huge, 300ull * 1024 * 1024);
  [[maybe_unused]] const long peak_before = peak_resident_kib();
  // The same 300 MiB file is served with and without a declared length, and both fail with the 4
  // MiB message, so the limit is enforced as bytes arrive and not only from the head.
  for (const auto delivery : {test_server::Delivery::Declared, test_server::Delivery::Undeclared}) {
    server.serve_file("/huge", huge, delivery);
    const auto response = http::fetch(http::Request::get(server.base_url() + "/huge"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(), too_large);
  }
#if !defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
  // Held whole, the answer alone would take 300 MiB.
  EXPECT_LT(peak_resident_kib() - peak_before, 32 * 1024);
#endif

  std::filesystem::create_directories(folder / "over");
  // A file of exactly whole_body_limit bytes fits and one of a single byte more fails, under both
  // deliveries, so the limit includes its own size.
  const auto at_limit = patterned_file(folder, http::whole_body_limit);
  const auto over_limit = patterned_file(folder / "over", http::whole_body_limit + 1);
  struct Case {
    std::filesystem::path file;
    test_server::Delivery delivery;
    bool fits;
  };
  const Case cases[] = {
      {at_limit, test_server::Delivery::Declared, true},    {at_limit, test_server::Delivery::Undeclared, true},
      {over_limit, test_server::Delivery::Declared, false}, {over_limit, test_server::Delivery::Undeclared, false},
  };
  for (const auto& [file, delivery, fits] : cases) {
    server.serve_file("/answer", file, delivery);
    const auto response = http::fetch(http::Request::get(server.base_url() + "/answer"));
    const std::string name = file.string() + (delivery == test_server::Delivery::Declared ? ", declared" : "");
    if (fits) {
      ASSERT_TRUE(response) << name << ": " << response.error().message();
      EXPECT_EQ(response->body.size(), http::whole_body_limit) << name;
      continue;
    }
    ASSERT_FALSE(response) << name;
    EXPECT_EQ(response.error().kind, http::ErrorKind::Body) << name;
    EXPECT_EQ(response.error().message(), too_large) << name;
  }
}

}  // namespace
}  // namespace http_test
