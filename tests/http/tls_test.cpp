/*
 * Tests the client over TLS against a server whose certificate comes from a CA made for the test.
 * Each HttpsTest clears CURL_CA_BUNDLE and SSL_CERT_FILE, so the test CA is trusted only when a
 * test names its file through one of them. The fixture's plain server stays available beside the
 * https one. The tests cover refusing an untrusted peer, which of the two variables wins,
 * redirects that would drop to plain HTTP, and keeping HTTP/1.1 when the server offers h2.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "http/client.hpp"
#include "http/testing.hpp"
#include "listener.hpp"

namespace http_test {
namespace {

using testing::StartsWith;

class HttpsTest : public HttpTest {
 protected:
  void SetUp() override {
    HttpTest::SetUp();
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) environment.unset(name);
    https.serve_metadata("secure");
  }
  // certificates is declared before https, so it is made first and the server is built from its
  // files.
  test_server::TestCertificates certificates = test_server::make_test_certificates(folder);
  test_server::Server https{certificates.server};
};

// An untrusted peer fails in the handshake before any request is sent, so the server records none
// and the error is of the Request kind.
TEST_F(HttpsTest, RefusesAPeerThatTheSystemDoesNotTrust) {
  const auto response = http::fetch(http::Request::get(https.base_url()));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, http::ErrorKind::Request);
  EXPECT_THAT(response.error().message(), StartsWith("error sending request for url (" + https.base_url() + "/): "));
  EXPECT_TRUE(https.requests().empty());
}

TEST_F(HttpsTest, TrustsTheCaFileNamedByTheEnvironment) {
  for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
    // Each pass sets one variable in its own scope, so each variable alone must be enough to make
    // the test CA trusted.
    ScopedEnvironment scoped;
    scoped.set(name, certificates.ca_certificate.string());
    const auto response = http::fetch(http::Request::get(https.base_url()));
    ASSERT_TRUE(response) << name << ": " << response.error().message();
    EXPECT_EQ(response->body, "secure");
    EXPECT_TRUE(response->over_tls);
  }
}

// With both variables set, CURL_CA_BUNDLE naming another CA makes the fetch fail even though
// SSL_CERT_FILE names the right one.
TEST_F(HttpsTest, CurlCaBundleComesBeforeSslCertFile) {
  const auto other = test_server::make_test_certificates(folder / "other");
  environment.set("SSL_CERT_FILE", certificates.ca_certificate.string());
  environment.set("CURL_CA_BUNDLE", other.ca_certificate.string());
  EXPECT_FALSE(http::fetch(http::Request::get(https.base_url())));
  environment.set("CURL_CA_BUNDLE", "");  // empty counts as unset
  EXPECT_TRUE(http::fetch(http::Request::get(https.base_url())));
}

TEST_F(HttpsTest, RedirectsNeverLeaveTls) {
  environment.set("CURL_CA_BUNDLE", certificates.ca_certificate.string());
  // Should a hop to the silent listener be taken, the exchange ends soon instead of hanging.
  const http::testing::IdleLimit short_wait(std::chrono::seconds(5));
  const SilentListener plain_target;
  const std::string plain = plain_target.url("http");
  https.redirect("/authserver/authenticate", plain + "/authserver/authenticate", 307);
  https.redirect("/pack.zip", plain + "/pack.zip", 302);
  https.redirect("/kept", https.base_url() + "/echo", 308);
  https.redirect("/moved", "/echo", 302);
  https.handle("/echo", [](const test_server::RecordedRequest& request) {
    return test_server::Answer{200, request.method + " " + request.body};
  });
  // On the plain server, /upgrade goes up to https and is followed. /up-and-down goes up and is
  // then sent back down to http, so it is refused at the second hop and the error names the https
  // URL.
  server.redirect("/upgrade", https.base_url() + "/echo", 307);
  server.redirect("/up-and-down", https.base_url() + "/authserver/authenticate", 307);

  const std::string body = R"({"username":"zoe","password":"secret"})";
  const auto refused = [&](const std::string& path) {
    return "error following redirect for url (" + https.base_url() + path + "): redirect from https to http refused";
  };
  struct Case {
    std::string url;
    bool post;
    std::string outcome;  // the answer's body, or the failure's message
  };
  // 307 and 308 keep the method and body, so the echo shows POST with the JSON; the 302 on /moved
  // turns the POST into a GET with no body.
  const std::vector<Case> cases = {
      {https.base_url() + "/authserver/authenticate", true, refused("/authserver/authenticate")},
      {https.base_url() + "/pack.zip", false, refused("/pack.zip")},
      {server.base_url() + "/up-and-down", true, refused("/authserver/authenticate")},
      {server.base_url() + "/upgrade", true, "POST " + body},
      {https.base_url() + "/kept", true, "POST " + body},
      {https.base_url() + "/moved", true, "GET "},
  };
  for (const auto& [url, post, outcome] : cases) {
    const auto response = http::fetch(post ? http::Request::post_json(url, body) : http::Request::get(url));
    if (response) {
      EXPECT_EQ(response->body, outcome) << url;
    } else {
      EXPECT_EQ(response.error().kind, http::ErrorKind::Redirect) << url;
      EXPECT_EQ(response.error().message(), outcome) << url;
    }
  }
  // The listener never accepts, so a connection from any hop that was taken would still be waiting
  // in its queue and show up here.
  EXPECT_FALSE(plain_target.reached());
}

TEST_F(HttpsTest, SpeaksHttp11EvenWhereTheServerOffersH2) {
  environment.set("CURL_CA_BUNDLE", certificates.ca_certificate.string());
  auto tls = certificates.server;
  tls.protocols = {"h2", "http/1.1"};
  test_server::Server offering_h2(tls);
  offering_h2.serve_metadata("over http/1.1");

  const auto response = http::fetch(http::Request::get(offering_h2.base_url()));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->body, "over http/1.1");
  EXPECT_EQ(offering_h2.negotiated_protocols(), std::vector<std::string>{"http/1.1"});
  EXPECT_EQ(offering_h2.requests().at(0).version, "HTTP/1.1");
}

}  // namespace
}  // namespace http_test
