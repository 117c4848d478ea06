#include "launch/prompts.hpp"

#include <gtest/gtest.h>

namespace virovudized {
namespace {

// A stream that yields `input` byte for byte (not every C library has fmemopen).
std::FILE* stream_of(const std::string& input) {
  std::FILE* file = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), file);
  std::rewind(file);
  return file;
}

// Reads every line the reader yields from `input`, as consecutive prompts would.
template <class Reader>
std::vector<std::string> lines(const std::string& input, Reader reader, int count) {
  std::FILE* in = stream_of(input);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    auto line = reader(in);
    out.push_back(line ? *line : "<" + line.error().message() + ">");
  }
  std::fclose(in);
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
  auto any_line_end = [](std::FILE* in) { return read_username_line(in, false); };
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
  auto carriage_return_only = [](std::FILE* in) { return read_username_line(in, true); };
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
  for (const auto& c : cases) EXPECT_EQ(lines(c.input, read_password_line, 2), c.expected) << c.input;
}

TEST(UsernameAndPasswordLines, ShareOneInputInCallOrder) {
  const std::string input = "user\r\npass\nrest\n";
  std::FILE* in = stream_of(input);
  EXPECT_EQ(read_username_line(in, false).value(), "user");
  EXPECT_EQ(read_password_line(in).value(), "pass");
  EXPECT_EQ(read_username_line(in, false).value(), "rest");
  std::fclose(in);
}

}  // namespace
}  // namespace virovudized
