#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "http/client.hpp"

namespace http_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using testing::StartsWith;
using testing::UnorderedElementsAreArray;

std::vector<std::string> header_names(const test_server::RecordedRequest& request) {
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) names.push_back(name);
  return names;
}

TEST_F(HttpTest, SendsExactlyTheRequestAsked) {
  const std::string body = R"({"username":"Zoë \"z\"","password":"p\\w","requestUser":true})";
  server.script("//authserver/authenticate", {{200, "{}"}});
  server.serve_metadata("{}", "/meta/");

  ASSERT_TRUE(http::fetch(http::Request::post_json(server.base_url() + "//authserver/authenticate", body)));
  ASSERT_TRUE(http::fetch(http::Request::get(server.base_url() + "/meta/")));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& post = requests[0];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.path, "//authserver/authenticate");  // a doubled "/" stays as given
  EXPECT_EQ(post.body, body);
  EXPECT_EQ(post.header("content-type"), "application/json");
  EXPECT_EQ(post.header("accept"), "*/*");
  EXPECT_THAT(header_names(post), UnorderedElementsAreArray({"Host", "Accept", "content-type", "Content-Length"}));

  const auto& get = requests[1];
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.path, "/meta/");
  EXPECT_EQ(get.body, "");
  EXPECT_THAT(header_names(get), UnorderedElementsAreArray({"Host", "Accept"}));
}

TEST_F(HttpTest, ReadsTheWholeBodyWhateverTheStatus) {
  const std::vector<test_server::Answer> answers = {{200, "{\"a\":1}"}, {500, "null"}, {403, "{\"error\":\"x\"}"},
                                                    {204, ""}, {404, "<html>not here</html>"}};
  server.script("/answer", answers);
  for (const auto& answer : answers) {
    const auto response = http::fetch(http::Request::post_json(server.base_url() + "/answer", "{}"));
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status, answer.status);
    EXPECT_EQ(response->body, answer.body);
  }
}

TEST_F(HttpTest, RefusesWhatIsNotAnHttpUrlBeforeSending) {
  struct Case {
    std::string url;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"auth.example", "builder error: relative URL without a base"},
      {"", "builder error: relative URL without a base"},
      {"/authserver/refresh", "builder error: relative URL without a base"},
      {"ftp://127.0.0.1/pack.zip", "builder error for url (ftp://127.0.0.1/pack.zip): URL scheme is not allowed"},
      {"file:///etc/passwd", "builder error for url (file:///etc/passwd): URL scheme is not allowed"},
      {"localhost:8080", "builder error for url (localhost:8080): URL scheme is not allowed"},
  };
  for (const auto& [url, message] : cases) {
    const auto fetched = http::fetch(http::Request::get(url));
    ASSERT_FALSE(fetched) << url;
    EXPECT_EQ(fetched.error().kind, http::ErrorKind::Builder);
    EXPECT_EQ(fetched.error().message(), message);
    const auto opened = http::open(http::Request::get(url));
    ASSERT_FALSE(opened) << url;
    EXPECT_EQ(opened.error().message(), message);
  }
}

TEST_F(HttpTest, AServerThatIsNotThereFailsTheSending) {
  std::string url;
  {
    test_server::Server gone;
    url = gone.base_url();
  }
  const auto response = http::fetch(http::Request::get(url));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, http::ErrorKind::Request);
  EXPECT_THAT(response.error().message(), StartsWith("error sending request for url (" + url + "/): "));
}

TEST_F(HttpTest, FollowsRedirectsButNotForever) {
  server.redirect("/old", "/new");
  server.serve_metadata("document", "/new");
  server.redirect("/loop", "/loop");

  const auto moved = http::fetch(http::Request::get(server.base_url() + "/old"));
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(moved->status, 200);
  EXPECT_EQ(moved->body, "document");

  const auto looped = http::fetch(http::Request::get(server.base_url() + "/loop"));
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().message(),
            "error following redirect for url (" + server.base_url() + "/loop): too many redirects");
  EXPECT_EQ(server.requests().size(), 2u + 11u);  // the first request and 10 redirects followed
}

TEST_F(HttpTest, EncodesWhatABrowserWouldInPathAndQuery) {
  struct Case {
    std::string given;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"/client pack.zip", "/client%20pack.zip"},
      {"/pâck ü.zip", "/p%C3%A2ck%20%C3%BC.zip"},
      {"/already%20escaped%zz", "/already%20escaped%zz"},
      {"/{a}`b\"<c>", "/%7Ba%7D%60b%22%3Cc%3E"},
      {"/p?q=a b&c=\"<'>`{}é", "/p?q=a%20b&c=%22%3C%27%3E`{}%C3%A9"},
      {"/keep/-._~!$&'()*+,;=:@", "/keep/-._~!$&'()*+,;=:@"},
      {"/in fragment#not sent", "/in%20fragment"},
  };
  for (const auto& [given, sent] : cases) {
    const auto response = http::fetch(http::Request::get(server.base_url() + given));
    ASSERT_TRUE(response) << given << ": " << response.error().message();
    EXPECT_EQ(server.requests().back().target, sent) << given;
  }
  server.redirect("/moved", "/new home/é");
  ASSERT_TRUE(http::fetch(http::Request::get(server.base_url() + "/moved")));
  EXPECT_EQ(server.requests().back().target, "/new%20home/%c3%a9");  // libcurl escapes a location in lower case
}

TEST_F(HttpTest, ABodyCutShortIsABodyError) {
  const auto pack = patterned_file(folder, 300'000);
  server.serve_file("/truncated", pack, test_server::Delivery::Truncated);
  server.serve_file("/closed", pack, test_server::Delivery::ClosedMidBody);
  for (const std::string path : {"/truncated", "/closed"}) {
    const auto response = http::fetch(http::Request::get(server.base_url() + path));
    ASSERT_FALSE(response) << path;
    EXPECT_EQ(response.error().kind, http::ErrorKind::Body);
    EXPECT_THAT(response.error().message(), StartsWith("request or response body error: transfer closed with "));
  }
}

TEST(HttpError, DecodingFailureMessage) {
  EXPECT_EQ(http::Error::decode("EOF while parsing a value at line 1 column 0").message(),
            "error decoding response body: EOF while parsing a value at line 1 column 0");
}

}  // namespace
}  // namespace http_test
