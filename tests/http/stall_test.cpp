/*
 * Checks that a one-second idle limit ends exchanges on which no data arrives, and that the error
 * message names the phase that stalled. The silent listeners give peers that never complete a
 * connection or never answer a TLS handshake. The fixture's server stalls before a head, holds a
 * body back, redirects to a stall, or trickles a body slowly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "http/client.hpp"
#include "http/testing.hpp"
#include "listener.hpp"

namespace http_test {
namespace {

class StallTest : public HttpTest {
 protected:
  // A member, so the one-second idle limit holds through every test of this fixture.
  const http::testing::IdleLimit short_limit{std::chrono::seconds(1)};
};

TEST_F(StallTest, AnExchangeThatReceivesNothingFailsInThePhaseItStalledIn) {
  const SilentListener never_answers_connect(SilentListener::Queue::Full);
  const SilentListener never_answers_tls;
  server.stall("/stalled");
  server.hold_body("/held", {200, "late"});
  server.redirect("/to-stalled", "/stalled");
  const std::string sending = "error sending request for url (";
  const std::string stalled = "): no data arrived for 1 s";
  struct Case {
    std::string url;
    std::string message;
  };
  // The redirect case expects /stalled, not /to-stalled, in its message, because the error reports
  // the URL of the hop that stalled. A body stalled after its head gives a body error that carries
  // no URL.
  const std::vector<Case> cases = {
      {never_answers_connect.url("http"), sending + never_answers_connect.url("http") + "/" + stalled},
      {never_answers_tls.url("https"), sending + never_answers_tls.url("https") + "/" + stalled},
      {server.base_url() + "/stalled", sending + server.base_url() + "/stalled" + stalled},
      {server.base_url() + "/to-stalled", sending + server.base_url() + "/stalled" + stalled},
      {server.base_url() + "/held", "request or response body error: no data arrived for 1 s"},
  };
  for (const auto& [url, message] : cases) {
    const auto response = http::fetch(http::Request::post_json(url, "{}"));
    ASSERT_FALSE(response) << url;
    EXPECT_EQ(response.error().message(), message);
  }
}

TEST_F(StallTest, AStreamWhoseBodyStallsFailsAfterItsHead) {
  server.hold_body("/pack.zip", {200, "late", "application/zip"});
  auto stream = http::open(http::Request::get(server.base_url() + "/pack.zip"));
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ(stream->status(), 200);
  EXPECT_EQ(stream->content_length(), 4u);
  const auto chunk = stream->next_chunk();
  ASSERT_FALSE(chunk);
  EXPECT_EQ(chunk.error().message(), "request or response body error: no data arrived for 1 s");
}

// Uses its own two-second limit, and passes only if that limit restarts with each arriving piece
// instead of bounding the whole transfer.
TEST_F(HttpTest, ASlowButMovingBodyIsNeverCut) {
  const http::testing::IdleLimit limit(std::chrono::seconds(2));
  // 15 gaps of 200 ms: longer in all than the limit, each far shorter.
  const std::string body(16 * 1000, 'x');
  server.trickle("/slow.zip", body, 16, std::chrono::milliseconds(200));
  const auto response = http::fetch(http::Request::get(server.base_url() + "/slow.zip"));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_TRUE(response->body == body);
}

}  // namespace
}  // namespace http_test
