/*
 * Tests the HTTP client against a local test server. HttpTest gives each test a fresh server,
 * runtime, scratch folder and proxy-free environment. Each test scripts answers or redirects on
 * the server, calls fetch or open, and then compares the status, body or error with what the
 * server recorded. Errors are checked by kind and by exact text: a category phrase such as
 * "builder error", "error sending request", "error following redirect" or "request or response
 * body error", then the url and the cause. The server's request list grows across a test, so
 * looping tests read back() or count from a size taken before.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "fixture.hpp"
#include "http/client.hpp"

namespace http_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using testing::StartsWith;
using testing::UnorderedElementsAreArray;

// Returns the header names in the spelling the client sent, so the unordered comparisons below
// also check their case.
std::vector<std::string> header_names(const test_server::RecordedRequest& request) {
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) names.push_back(name);
  return names;
}

TEST(LinkAfterTls, APlainHttpLinkIsRefusedOnlyAfterAnAnswerOverTls) {
  const struct {
    bool after_tls;
    const char* link;
    bool refused;
  } cases[] = {
      {true, "http://host/pack.zip", true},  {true, "HTTP://host/pack.zip", true},
      {true, "https://host/pack.zip", false}, {false, "http://host/pack.zip", false},
  };
  for (const auto& c : cases) {
    const auto checked = http::check_link_keeps_tls(c.after_tls, c.link);
    ASSERT_EQ(!checked, c.refused) << c.link;
    if (c.refused) {
      EXPECT_EQ(checked.error().message(),
                std::string("builder error for url (") + c.link + "): link from https to http refused");
    }
  }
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
  // Exactly these four headers: nothing beyond the ones a JSON POST needs. The GET below carries
  // neither content-type nor Content-Length.
  EXPECT_THAT(header_names(post), UnorderedElementsAreArray({"Host", "Accept", "content-type", "Content-Length"}));

  const auto& get = requests[1];
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.path, "/meta/");
  EXPECT_EQ(get.body, "");
  EXPECT_THAT(header_names(get), UnorderedElementsAreArray({"Host", "Accept"}));
}

// A non-2xx status is not an error: fetch returns the status and the whole body, an empty one for
// 204 included. The server hands out the scripted answers in order, one per request.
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
  // Inputs without a scheme fail with no url in the message, as there is nothing to resolve them
  // against. "localhost:8080" reads as a scheme and is refused by name. open must fail with the
  // same text as fetch.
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
    // The server is destroyed before the fetch, so nothing listens on its port. The message shows
    // the url with a trailing "/" added for the empty path.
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

  // "/loop" redirects to itself until the client gives up. That adds 11 requests to the 2 made for
  // "/old" and "/new".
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
  // Spaces, non-ASCII characters (as UTF-8 bytes) and characters such as {}`"<> are escaped in the
  // path. An existing %-sequence is kept, even an invalid one like %zz. In the query ' is escaped
  // but ` and {} are not. The fragment is never sent.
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
}

TEST_F(HttpTest, ARedirectsLocationIsEncodedAsAnyUrlWhetherRelativeOrAbsolute) {
  struct Case {
    std::string location;
    std::string sent;
  };
  // Each location resolves against "/from/here": a bare name lands under "/from/", and
  // "//host:port/..." keeps the current scheme. It is then encoded like any given url.
  const std::vector<Case> cases = {
      {"/p?q=a b c", "/p?q=a%20b%20c"},
      {server.base_url() + "/p?q=a b c", "/p?q=a%20b%20c"},
      {"/new home/é", "/new%20home/%C3%A9"},
      {server.base_url() + "/new home/é", "/new%20home/%C3%A9"},
      {"sibling page?x='y'", "/from/sibling%20page?x=%27y%27"},
      {"//127.0.0.1:" + std::to_string(server.port()) + "/other host?a b", "/other%20host?a%20b"},
  };
  for (const auto& [location, sent] : cases) {
    server.redirect("/from/here", location);
    const auto response = http::fetch(http::Request::get(server.base_url() + "/from/here"));
    ASSERT_TRUE(response) << location << ": " << response.error().message();
    EXPECT_EQ(server.requests().back().target, sent) << location;
  }
}

TEST_F(HttpTest, ARedirectThatCannotBeFollowedIsARedirectError) {
  struct Case {
    std::string location;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"ftp://127.0.0.1/x", "URL scheme is not allowed"},
      {"file:///etc/passwd", "URL scheme is not allowed"},
      {"http://[::1", "Bad IPv6 address"},
  };
  // A location that is refused or cannot be parsed fails with kind Redirect. The message shows the
  // url being redirected from, then the cause.
  for (const auto& [location, cause] : cases) {
    server.redirect("/bad", location);
    const auto response = http::fetch(http::Request::get(server.base_url() + "/bad"));
    ASSERT_FALSE(response) << location;
    EXPECT_EQ(response.error().kind, http::ErrorKind::Redirect) << location;
    EXPECT_EQ(response.error().message(), "error following redirect for url (" + server.base_url() + "/bad): " + cause);
  }
}

TEST_F(HttpTest, OnlyRedirectStatusesAreFollowedAndAPostTurnedGetCarriesNoBody) {
  struct Case {
    int status;
    std::optional<std::string> method_at_target;  // none: the answer itself is final
  };
  // 300, 304 and 305 are returned as final answers. 301, 302 and 303 turn the POST into a GET
  // without body or content headers. 307 and 308 keep the method, body and content-type.
  const std::vector<Case> cases = {
      {300, std::nullopt}, {304, std::nullopt}, {305, std::nullopt}, {301, "GET"},
      {302, "GET"},        {303, "GET"},        {307, "POST"},       {308, "POST"},
  };
  server.script("/target", {{200, "arrived"}});
  for (const auto& [status, method] : cases) {
    server.redirect("/from", "/target", status);
    // Requests pile up across cases, so the checks below count from this size.
    const std::size_t before = server.requests().size();
    const auto response = http::fetch(http::Request::post_json(server.base_url() + "/from", R"({"a":1})"));
    ASSERT_TRUE(response) << status << ": " << response.error().message();
    const auto requests = server.requests();
    if (!method) {
      EXPECT_EQ(response->status, status);
      EXPECT_EQ(requests.size(), before + 1) << status;
      continue;
    }
    EXPECT_EQ(response->body, "arrived") << status;
    ASSERT_EQ(requests.size(), before + 2) << status;
    const auto& followed = requests.back();
    EXPECT_EQ(followed.method, *method) << status;
    if (*method == "GET") {
      EXPECT_EQ(followed.body, "") << status;
      EXPECT_THAT(header_names(followed), UnorderedElementsAreArray({"Host", "Accept"})) << status;
    } else {
      EXPECT_EQ(followed.body, R"({"a":1})") << status;
      EXPECT_EQ(followed.header("content-type"), "application/json") << status;
    }
  }
}

TEST_F(HttpTest, ABodyCutShortIsABodyError) {
  // The file is large enough that the body does not arrive in one piece. Both ways of cutting it
  // short must end as a Body error, not as a short success.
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
  // decode puts the "error decoding response body: " prefix before the parser's own message.
  EXPECT_EQ(http::Error::decode("EOF while parsing a value at line 1 column 0").message(),
            "error decoding response body: EOF while parsing a value at line 1 column 0");
}

}  // namespace
}  // namespace http_test
