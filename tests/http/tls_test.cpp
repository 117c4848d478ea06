#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "http/client.hpp"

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
  test_server::TestCertificates certificates = test_server::make_test_certificates(folder);
  test_server::Server https{certificates.server};
};

TEST_F(HttpsTest, RefusesAPeerThatTheSystemDoesNotTrust) {
  const auto response = http::fetch(http::Request::get(https.base_url()));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, http::ErrorKind::Request);
  EXPECT_THAT(response.error().message(), StartsWith("error sending request for url (" + https.base_url() + "/): "));
  EXPECT_TRUE(https.requests().empty());
}

TEST_F(HttpsTest, TrustsTheCaFileNamedByTheEnvironment) {
  for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
    ScopedEnvironment scoped;
    scoped.set(name, certificates.ca_certificate.string());
    const auto response = http::fetch(http::Request::get(https.base_url()));
    ASSERT_TRUE(response) << name << ": " << response.error().message();
    EXPECT_EQ(response->body, "secure");
  }
}

TEST_F(HttpsTest, CurlCaBundleComesBeforeSslCertFile) {
  const auto other = test_server::make_test_certificates(folder / "other");
  environment.set("SSL_CERT_FILE", certificates.ca_certificate.string());
  environment.set("CURL_CA_BUNDLE", other.ca_certificate.string());
  EXPECT_FALSE(http::fetch(http::Request::get(https.base_url())));
  environment.set("CURL_CA_BUNDLE", "");  // empty counts as unset
  EXPECT_TRUE(http::fetch(http::Request::get(https.base_url())));
}

}  // namespace
}  // namespace http_test
