#include "launch/prompts.hpp"

#include <gtest/gtest.h>

namespace virovudized {
namespace {

// An input that hands over `pieces` one by one, as reads of a pipe or of console lines do.
InputBytes input_of(std::vector<std::string> pieces) {
  return InputBytes([pieces = std::move(pieces), next = std::size_t{0}]() mutable
                    -> std::expected<std::string, platform::IoError> {
    return next < pieces.size() ? pieces[next++] : std::string();
  });
}

// Reads every line the reader yields from `input`, as consecutive prompts would.
template <class Reader>
std::vector<std::string> lines(const std::string& input, Reader reader, int count) {
  InputBytes in = input_of({input});
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    auto line = reader(in);
    out.push_back(line ? *line : "<" + line.error().message() + ">");
  }
  return out;
}

TEST(UsernameLine, EndsAtTheLineEndWhateverItsForm) {
  struct Case {
    std::string input;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"  name  \r\nnext\r\n", {"  name  ", "next"}},
      {"alice\nbob\n", {"alice", "bob"}},
      {"alice\rbob\n", {"alice", "bob"}},  // a carriage return alone loses nothing after it
      {"\r\n", {"", ""}},
      {"tail", {"tail", ""}},
      {"bad\xFF\nok\n", {"<stream did not contain valid UTF-8>", "ok"}},
  };
  auto any_line_end = [](InputBytes& in) { return read_username_line(in, false); };
  for (const auto& c : cases) EXPECT_EQ(lines(c.input, any_line_end, 2), c.expected) << c.input;
}

// A console whose lines end in a carriage return and a line feed: a line feed alone does not end
// the name, so piped lines that end in one are taken into it.
TEST(UsernameLine, EndsOnlyAtTheCarriageReturnWhereConsoleLinesEndInBoth) {
  struct Case {
    std::string input;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"  name  \r\nnext\r\n", {"  name  ", "next"}},
      {"alice\nbob\n", {"alice\nbob\n", ""}},
      {"alice\nbob\r\ncarol\r\n", {"alice\nbob", "carol"}},
      {"\r\n", {"", ""}},
      {"tail", {"tail", ""}},
  };
  auto carriage_return_only = [](InputBytes& in) { return read_username_line(in, true); };
  for (const auto& c : cases) EXPECT_EQ(lines(c.input, carriage_return_only, 2), c.expected) << c.input;
}

TEST(PasswordLine, RemovesTheLineFeedThenTheCarriageReturn) {
  struct Case {
    std::string input;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"secret\nsecond\n", {"secret", "second"}},
      {" pw \r\n", {" pw ", ""}},
      {"last", {"last", ""}},
      {"lone\r", {"lone\r", ""}},
      {"\n", {"", ""}},
      {"", {"", ""}},
      {"a\r\r\n", {"a\r", ""}},
      {"\xC3\x28\n", {"<stream did not contain valid UTF-8>", ""}},
  };
  auto password = [](InputBytes& in) { return read_password_line(in); };
  for (const auto& c : cases) EXPECT_EQ(lines(c.input, password, 2), c.expected) << c.input;
}

TEST(UsernameAndPasswordLines, ShareOneInputInCallOrder) {
  InputBytes in = input_of({"user\r\npass\nrest\n"});
  EXPECT_EQ(read_username_line(in, false).value(), "user");
  EXPECT_EQ(read_password_line(in).value(), "pass");
  EXPECT_EQ(read_username_line(in, false).value(), "rest");
}

// Console reads hand over one typed line at a time; a line end split over two pieces is still one.
TEST(UsernameAndPasswordLines, ReadAcrossPiecesAndStopAtTheFirstEnd) {
  InputBytes in = input_of({"Jos\xC3", "\xA9\r", "\np\xC3\xA4\xE2\x82\xAC\r\n", "", "after the end\r\n"});
  EXPECT_EQ(read_username_line(in, true).value(), "Jos\xC3\xA9");
  EXPECT_EQ(read_password_line(in).value(), "p\xC3\xA4\xE2\x82\xAC");
  // The end of the input stays the end, as it does for a C stream.
  EXPECT_EQ(read_password_line(in).value(), "");
  EXPECT_EQ(read_username_line(in, true).value(), "");
}

}  // namespace
}  // namespace virovudized
