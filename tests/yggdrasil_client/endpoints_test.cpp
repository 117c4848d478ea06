/*
 * Calls the yggdrasil_client endpoint functions against a local test server and checks both
 * directions. One side is the request each call sends: method, path, content type and body, byte
 * for byte. The other is how the scripted status and body become a result or a failure message.
 * server.script gives a path a list of answers that successive calls receive in turn, and
 * server.requests returns what arrived, in order. Each test builds a fresh fixture, so scripts and
 * recorded requests do not carry over.
 */
#include "yggdrasil_client/endpoints.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <regex>

#include "runtime/runtime.hpp"
#include "support/scratch.hpp"
#include "test_server.hpp"

namespace {

namespace client = yggdrasil_client;
using test_server::Answer;

const std::string profile = R"({"id":"p1","name":"Steve"})";
const std::string error_record = R"({"error":"ForbiddenOperationException","errorMessage":"Invalid credentials."})";
const std::string metadata = R"({"meta":{"launcherVersion":"1.7.0","clientVersion":null},"skinDomains":[],"signaturePublickey":"k"})";

class Endpoints : public testing::Test {
 protected:
  Endpoints() {
    // The loopback exchanges must not go through a proxy of the test machine.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) testsupport::unset_environment(name);
  }

  std::string base() const { return server.base_url(); }
  // Expects exactly one request; when there is none it returns an empty record, so the following
  // checks fail instead of reading past the end.
  test_server::RecordedRequest only_request() const {
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? test_server::RecordedRequest{} : requests.front();
  }

  runtime::Runtime runtime;
  test_server::Server server;
};

// Success, or the message of the failure.
template <class T, class E>
std::string outcome(const std::expected<T, E>& result) {
  return result ? "ok" : result.error().message();
}

// The call gets the server's base URL, and its result is thrown away, as only the request it sends
// is checked.
struct SentCase {
  std::string name;
  std::function<void(const std::string&)> call;
  std::string path;
  std::string body;
};

void PrintTo(const SentCase& c, std::ostream* out) { *out << c.name; }

class Sent : public Endpoints, public testing::WithParamInterface<SentCase> {};

TEST_P(Sent, PostsTheBodyInKeyOrder) {
  // A JSON null is the answer given to every endpoint here; what the call makes of it does not
  // matter.
  server.script(GetParam().path, {Answer{200, "null"}});
  GetParam().call(base());
  const auto request = only_request();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, GetParam().path);
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_EQ(request.body, GetParam().body);
}

// Quotes and newlines are escaped, a slash is not, and the UTF-8 bytes of a name are sent as they
// are. Refresh asks for the user and sends a null selected profile.
INSTANTIATE_TEST_SUITE_P(
    Requests, Sent,
    testing::Values(
        SentCase{"refresh", [](const std::string& b) { (void)client::refresh_login(b, "a\"t", "c/t"); },
                 "/authserver/refresh",
                 R"({"accessToken":"a\"t","clientToken":"c/t","selectedProfile":null,"requestUser":true})"},
        SentCase{"register", [](const std::string& b) { (void)client::register_user(b, "Zo\xC3\xAB", "p\n"); },
                 "/authserver/register", "{\"username\":\"Zo\xC3\xAB\",\"password\":\"p\\n\"}"},
        SentCase{"signout", [](const std::string& b) { (void)client::sign_out(b, "u", "p"); }, "/authserver/signout",
                 R"({"username":"u","password":"p"})"},
        SentCase{"change_password", [](const std::string& b) { (void)client::change_password(b, "u", "old", "new"); },
                 "/authserver/change-password", R"({"username":"u","oldPassword":"old","newPassword":"new"})"}),
    [](const auto& test) { return test.param.name; });

TEST_F(Endpoints, AuthenticateSendsAFreshClientTokenEachCall) {
  server.script("/authserver/authenticate", {Answer{200, error_record}});
  (void)client::authenticate(base(), "u", "p\"w");
  (void)client::authenticate(base(), "u", "p\"w");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // std::regex: MinGW's GoogleTest has only its simple regular expressions.
  const std::regex body_shape(
      R"(\{"agent":\{"name":"Minecraft","version":1\},"username":"u","password":"p\\"w",)"
      R"("clientToken":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}","requestUser":true\})");
  // Truly wraps the std::regex test as a matcher, so a mismatch prints the body. The client token
  // must be a lowercase version-4 UUID.
  const testing::Matcher<std::string> shape =
      testing::Truly([&](const std::string& body) { return std::regex_match(body, body_shape); });
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/authserver/authenticate");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_THAT(request.body, shape);
  }
  // The rest of both bodies is the same, so this inequality shows that a new client token was made
  // for each call.
  EXPECT_NE(requests[0].body, requests[1].body);
}

struct LoginCase {
  int status;
  std::string body;
  std::string outcome;
};

void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.status << " " << c.body; }

class Login : public Endpoints, public testing::WithParamInterface<LoginCase> {};

// A login is shown as access token, client token and selected profile name, so one string covers
// both success and failure.
TEST_P(Login, AnswerBecomesLoginOrError) {
  server.script("/authserver/authenticate", {Answer{GetParam().status, GetParam().body}});
  const auto login = client::authenticate(base(), "u", "p");
  EXPECT_EQ(login ? login->access_token + " " + login->client_token + " " + login->selected_profile.name
                  : login.error().message(),
            GetParam().outcome);
}

// The status does not decide. An error record reads as a server error under 403 and 200 alike, and
// a body that fails to decode is a request failure whatever its status. A success without a
// selected profile fails even when profiles are available.
INSTANTIATE_TEST_SUITE_P(
    Answers, Login,
    testing::Values(
        LoginCase{200, R"({"accessToken":"at","clientToken":"server-token","selectedProfile":)" + profile + "}",
                  "at server-token Steve"},
        LoginCase{403, error_record, "Authentification server error ForbiddenOperationException: Invalid credentials."},
        LoginCase{200, error_record, "Authentification server error ForbiddenOperationException: Invalid credentials."},
        LoginCase{200, R"({"accessToken":"at","clientToken":"ct","availableProfiles":[)" + profile + "]}",
                  "Server doesn't provide profile for login"},
        LoginCase{502, "<html><body>Bad gateway</body></html>",
                  "Request to server failed: error decoding response body: expected value at line 1 column 1"},
        LoginCase{200, "{}",
                  "Request to server failed: error decoding response body: "
                  "data did not match any variant of untagged enum AuthenticateResp"}));

// Each call takes the next scripted answer. A 500 with null is still a success, an empty 204 body
// fails to decode, and a 200 error record comes back as the Error alternative rather than as a
// failure.
TEST_F(Endpoints, RegisterAndChangePasswordReadTheBodyWhateverTheStatus) {
  server.script("/authserver/register", {Answer{500, "null"}, Answer{204, ""}, Answer{200, error_record}});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(client::register_user(base(), "u", "p").value()));
  EXPECT_EQ(outcome(client::register_user(base(), "u", "p")),
            "error decoding response body: EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(std::get<yggdrasil::Error>(client::register_user(base(), "u", "p").value()).error_message,
            "Invalid credentials.");

  // A JSON string is valid JSON but does not fit the change-password shape.
  server.script("/authserver/change-password", {Answer{400, error_record}, Answer{200, "\"ok\""}});
  EXPECT_EQ(std::get<yggdrasil::Error>(client::change_password(base(), "u", "o", "n").value()).error,
            "ForbiddenOperationException");
  EXPECT_EQ(outcome(client::change_password(base(), "u", "o", "n")),
            "error decoding response body: data did not match any variant of untagged enum ChangePassword");
}

TEST_F(Endpoints, RefreshGivesTheDecodedAnswer) {
  server.script("/authserver/refresh", {Answer{200, R"({"accessToken":"a2","clientToken":"c"})"}});
  const auto refreshed = client::refresh_login(base(), "a", "c").value();
  EXPECT_EQ(std::get<yggdrasil::Refresh>(refreshed).access_token, "a2");
}

// Only the status counts: the 200 whose body is not JSON still succeeds, and the error record
// under 401 gives false.
TEST_F(Endpoints, SignOutSucceedsOnlyOnASuccessStatus) {
  server.script("/authserver/signout", {Answer{204, ""}, Answer{401, error_record}, Answer{200, "not json"}});
  EXPECT_EQ(client::sign_out(base(), "u", "p"), true);
  EXPECT_EQ(client::sign_out(base(), "u", "p"), false);
  EXPECT_EQ(client::sign_out(base(), "u", "p"), true);
}

// Metadata under a 500 is still decoded. The third body lacks clientVersion, and column 32 is the
// brace closing "meta", where the missing field shows.
TEST_F(Endpoints, MetadataIsReadFromTheBaseWhateverTheStatus) {
  server.script("/meta/", {Answer{500, metadata}, Answer{200, "<!DOCTYPE html><html></html>"},
                           Answer{200, R"({"meta":{"launcherVersion":null},"skinDomains":[],"signaturePublickey":""})"}});
  EXPECT_EQ(client::fetch_metadata(base() + "/meta/").value().signature_publickey, "k");
  EXPECT_EQ(outcome(client::fetch_metadata(base() + "/meta/")),
            "error decoding response body: expected value at line 1 column 1");
  EXPECT_EQ(outcome(client::fetch_metadata(base() + "/meta/")),
            "error decoding response body: missing field `clientVersion` at line 1 column 32");
  // Metadata is fetched with a GET that carries neither a body nor a content type.
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/meta/");
    EXPECT_EQ(request.header("content-type"), std::nullopt);
    EXPECT_EQ(request.body, "");
  }
}

// fetch_metadata takes its URL whole, while authenticate appends its path to the base as text, so
// a trailing slash on the base gives a doubled one.
TEST_F(Endpoints, BaseTextIsJoinedUnchanged) {
  server.script("//authserver/authenticate", {Answer{200, error_record}});
  server.script("/meta", {Answer{200, metadata}});
  EXPECT_EQ(outcome(client::authenticate(base() + "/", "u", "p")),
            "Authentification server error ForbiddenOperationException: Invalid credentials.");
  EXPECT_EQ(outcome(client::fetch_metadata(base() + "/meta")), "ok");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "//authserver/authenticate");
  EXPECT_EQ(requests[1].path, "/meta");
}

// A base without a scheme gives the same builder failure from each endpoint; only authenticate
// puts "Request to server failed: " before it.
TEST_F(Endpoints, BareHostFailsEveryRequestAsBuilderError) {
  const std::string bare = "auth.zozevozezad.example";
  const std::string failure = "builder error: relative URL without a base";
  EXPECT_EQ(outcome(client::authenticate(bare, "u", "p")), "Request to server failed: " + failure);
  EXPECT_EQ(outcome(client::refresh_login(bare, "a", "c")), failure);
  EXPECT_EQ(outcome(client::register_user(bare, "u", "p")), failure);
  EXPECT_EQ(outcome(client::sign_out(bare, "u", "p")), failure);
  EXPECT_EQ(outcome(client::change_password(bare, "u", "o", "n")), failure);
  EXPECT_EQ(outcome(client::fetch_metadata(bare)), failure);
}

}  // namespace
