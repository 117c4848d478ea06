/*
 * Decodes answer bodies with the yggdrasil readers and reduces each result to one line: "success",
 * "Error: " with the error record's text, or the reading failure's message. Parameterized suites
 * list the bodies for each reader. The remaining tests check the fields of a decoded authenticate
 * answer and how error records compare.
 */
#include "yggdrasil/answers.hpp"

#include <gtest/gtest.h>

namespace {

// "success", "Error: " and the error record's display text, or the reading failure's message.
template <class Answer>
std::string outcome(const std::expected<Answer, json::Error>& answer) {
  // A reading failure is checked first. A read answer that holds the error alternative is reported
  // as an error, and any other alternative as success.
  if (!answer) return answer.error().message();
  if (const auto* error = std::get_if<yggdrasil::Error>(&*answer)) return "Error: " + error->message();
  return "success";
}

std::string authenticate(std::string_view body) { return outcome(yggdrasil::read_authenticate_resp(body)); }
std::string refresh(std::string_view body) { return outcome(yggdrasil::read_refresh_resp(body)); }
std::string register_user(std::string_view body) { return outcome(yggdrasil::read_register_resp(body)); }
std::string change_password(std::string_view body) { return outcome(yggdrasil::read_change_password(body)); }

// The two members every authenticate success needs. auth_with adds members after them, and
// user_with opens a user object with id "u", so user_with(x) gives
// {"accessToken":"a","clientToken":"c","user":{"id":"u",x}}.
const std::string tokens = R"("accessToken":"a","clientToken":"c")";
std::string auth_with(std::string_view members) { return "{" + tokens + "," + std::string(members) + "}"; }
std::string user_with(std::string_view members) { return auth_with(R"("user":{"id":"u",)" + std::string(members) + "}"); }

// The message given when a body parses as JSON but fits none of the answer's shapes.
const std::string no_auth_shape = "data did not match any variant of untagged enum AuthenticateResp";

struct AnswerCase {
  std::string (*read)(std::string_view);
  std::string body;
  std::string outcome;
};

// Names a case in test output by at most the first 80 characters of its body.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.body.substr(0, 80); }

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, ReadAsTheirShapeOrFail) { EXPECT_EQ(GetParam().read(GetParam().body), GetParam().outcome); }

// Arrays are positional: five items read as a success, three as an error record ("a: c"), two as
// neither. Success members win over error members in one object. Columns count from 1:
// "{"+tokens+"}" is 37 characters, so the x after the space sits at 39. In auth_with bodies 41
// characters precede the value of "x", so column 168 falls on the 127th bracket, 44 on the quote
// after the lone \xC3 lead byte, and 46 on the last character of 1e999. An empty body fails at
// column 0.
INSTANTIATE_TEST_SUITE_P(
    Authenticate, Answers,
    testing::Values(
        AnswerCase{authenticate, "{" + tokens + "}", "success"},
        AnswerCase{authenticate, auth_with(R"("error":"E","errorMessage":"M")"), "success"},
        AnswerCase{authenticate, R"(["a","c",null,null,null])", "success"},
        AnswerCase{authenticate, R"(["a","c"])", no_auth_shape},
        AnswerCase{authenticate, R"(["a","c",null])", "Error: a: c"},
        AnswerCase{authenticate, R"({"error":"E","errorMessage":"M","cause":"C"})", "Error: E: M caused by C"},
        AnswerCase{authenticate, R"({"error":"E","errorMessage":"","cause":null})", "Error: E: "},
        AnswerCase{authenticate, R"({"error":"E"})", no_auth_shape},
        AnswerCase{authenticate, auth_with(R"("selectedProfile":null)"), "success"},
        AnswerCase{authenticate, auth_with(R"("selectedProfile":{"id":"i"})"), no_auth_shape},
        AnswerCase{authenticate, auth_with(R"("clientToken":"c")"), no_auth_shape},
        AnswerCase{authenticate, R"({"AccessToken":"a","clientToken":"c"})", no_auth_shape},
        AnswerCase{authenticate, auth_with(R"("availableProfiles":[])"), "success"},
        AnswerCase{authenticate, auth_with(R"("availableProfiles":[{"id":"i","name":"n"},{"id":"i"}])"), no_auth_shape},
        AnswerCase{authenticate, auth_with(R"("selectedProfile":{"id":"i","name":"n","createdAt":5})"), "success"},
        AnswerCase{authenticate, auth_with(R"("selectedProfile":{"id":"i","name":"n","createdAt":-1})"), no_auth_shape},
        AnswerCase{authenticate, auth_with(R"("selectedProfile":{"id":"i","name":"n","createdAt":1.0})"), no_auth_shape},
        AnswerCase{authenticate, user_with(R"("dateOfBirth":-1)"), "success"},
        AnswerCase{authenticate, user_with(R"("dateOfBirth":9223372036854775808)"), no_auth_shape},
        AnswerCase{authenticate, user_with(R"("properties":[{"name":"preferredLanguage"}])"), no_auth_shape},
        AnswerCase{authenticate, user_with(R"("properties":[["n","v"],{"value":"v","name":"n"}])"), "success"},
        AnswerCase{authenticate, "{" + tokens + "} x", "trailing characters at line 1 column 39"},
        AnswerCase{authenticate, "{" + tokens + "}\r\n", "success"},
        AnswerCase{authenticate, "{} x", no_auth_shape},
        AnswerCase{authenticate, "<html><body>Bad gateway</body></html>", "expected value at line 1 column 1"},
        AnswerCase{authenticate, "", "EOF while parsing a value at line 1 column 0"},
        AnswerCase{authenticate, auth_with(R"("x":)" + std::string(200, '[')),
                   "recursion limit exceeded at line 1 column 168"},
        AnswerCase{authenticate, auth_with("\"x\":\"\xC3\""), "invalid unicode code point at line 1 column 44"},
        AnswerCase{authenticate, auth_with(R"("x":1e999)"), "number out of range at line 1 column 46"}));

// The refresh shape differs: a non-list availableProfiles is still a success, and its array form
// takes four items where authenticate takes five. A property without a value still fails.
INSTANTIATE_TEST_SUITE_P(
    Refresh, Answers,
    testing::Values(AnswerCase{refresh, auth_with(R"("availableProfiles":5)"), "success"},
                    AnswerCase{refresh, R"(["a","c",null,null])", "success"},
                    AnswerCase{refresh, R"(["a","c",null,null,null])",
                               "data did not match any variant of untagged enum RefreshResp"},
                    AnswerCase{refresh, user_with(R"("properties":[{"name":"x"}])"),
                               "data did not match any variant of untagged enum RefreshResp"},
                    AnswerCase{refresh, R"({"error":"ForbiddenOperationException","errorMessage":"Invalid token."})",
                               "Error: ForbiddenOperationException: Invalid token."}));

// Register and change-password succeed only on a JSON null, with whitespace around it allowed. An
// empty object, an empty array or false fits no shape, and register also reads an error record.
INSTANTIATE_TEST_SUITE_P(
    NullAnswers, Answers,
    testing::Values(AnswerCase{register_user, "null", "success"},
                    AnswerCase{register_user, " \n null \t", "success"},
                    AnswerCase{register_user, "{}", "data did not match any variant of untagged enum RegisterResp"},
                    AnswerCase{register_user, "[]", "data did not match any variant of untagged enum RegisterResp"},
                    AnswerCase{register_user, "", "EOF while parsing a value at line 1 column 0"},
                    AnswerCase{register_user, "null null", "trailing characters at line 1 column 6"},
                    AnswerCase{register_user, R"({"error":"E","errorMessage":"M"})", "Error: E: M"},
                    AnswerCase{change_password, "null", "success"},
                    AnswerCase{change_password, "{}", "data did not match any variant of untagged enum ChangePassword"},
                    AnswerCase{change_password, "false", "data did not match any variant of untagged enum ChangePassword"}));

// With only the tokens, the available profiles, the selected profile and the user all stay empty.
TEST(AuthenticateAnswer, OnlyTokensLeaveEverythingElseAbsent) {
  auto answer = yggdrasil::read_authenticate_resp("{" + tokens + "}");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(std::get<yggdrasil::Authenticate>(*answer), (yggdrasil::Authenticate{"a", "c", {}, {}, {}}));
}

// The array form of a profile is positional in key order, and the trailing nulls leave paid,
// migrated and legacy unset. createdAt takes the largest unsigned 64-bit value. Properties keep
// their order: preferredLanguage and twitch_access_token get their own alternatives, while a
// differently capitalized name falls to Other with the name kept.
TEST(AuthenticateAnswer, KeepsProfilesAndClassifiedPropertiesInOrder) {
  auto answer = yggdrasil::read_authenticate_resp(auth_with(
      R"("selectedProfile":{"id":"i","name":"n","agent":"minecraft","legacy":false,"createdAt":18446744073709551615},)"
      R"("availableProfiles":[{"id":"i","name":"n"},["a","j","m","u",1,true,false,null,null,null]],)"
      R"("user":{"id":"u","dateOfBirth":-1,"properties":[{"name":"preferredLanguage","value":"en"},)"
      R"(["twitch_access_token","t"],{"name":"PreferredLanguage","value":"de"}]})"));
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  const auto& auth = std::get<yggdrasil::Authenticate>(*answer);
  using P = yggdrasil::UserProperty;
  yggdrasil::User user{.id = "u", .date_of_birth = -1};
  user.properties = {{P{P::PreferredLanguage{"en"}}, P{P::TwitchAccessToken{"t"}}, P{P::Other{"PreferredLanguage", "de"}}}};
  const yggdrasil::UserProfile selected{.agent = "minecraft", .id = "i", .name = "n",
                                        .created_at = 18446744073709551615u, .legacy = false};
  const yggdrasil::UserProfile second{.agent = "a", .id = "j", .name = "m", .user_id = "u", .created_at = 1,
                                      .legacy_profile = true, .suspended = false};
  EXPECT_EQ(auth, (yggdrasil::Authenticate{"a", "c", {{{.id = "i", .name = "n"}, second}}, selected, user}));
}

// Equality looks at the error code alone, compared case-sensitively; message and cause may differ.
TEST(ErrorRecord, EqualsByCodeOnly) {
  EXPECT_EQ((yggdrasil::Error{"UserNotExists", "anything", "cause"}), yggdrasil::Error::user_not_exists());
  EXPECT_NE((yggdrasil::Error{"userNotExists", "Invalid credentials. User is not registered yet.", {}}),
            yggdrasil::Error::user_not_exists());
}

}  // namespace
