#include "launch/prompts.hpp"

#include <cerrno>

#include "codec/utf8.hpp"
#include "platform/console.hpp"
#include "platform/panic.hpp"

namespace virovudized {
namespace {

platform::IoError not_utf8() {
  return platform::IoError::custom(platform::IoKind::InvalidData, "stream did not contain valid UTF-8");
}

// getc that retries an interrupted read; EOF at the end of the input, an error otherwise.
std::expected<int, platform::IoError> next_byte(std::FILE* in) {
  for (;;) {
    errno = 0;
    const int byte = std::getc(in);
    if (byte != EOF) return byte;
    if (!std::ferror(in)) return EOF;
    if (errno != EINTR) return std::unexpected(platform::IoError::last_os_error());
    std::clearerr(in);
  }
}

}  // namespace

std::expected<std::string, platform::IoError> read_username_line(std::FILE* in, bool carriage_return_only) {
  std::string name;
  for (;;) {
    auto byte = next_byte(in);
    if (!byte) return std::unexpected(byte.error());
    if (*byte == EOF || (*byte == '\n' && !carriage_return_only)) break;
    if (*byte == '\r') {
      auto after = next_byte(in);
      if (!after) return std::unexpected(after.error());
      if (*after != '\n' && *after != EOF) std::ungetc(*after, in);
      break;
    }
    name.push_back(static_cast<char>(*byte));
  }
  if (!codec::is_utf8(name)) return std::unexpected(not_utf8());
  return name;
}

std::expected<std::string, platform::IoError> read_password_line(std::FILE* in) {
  std::string line;
  for (;;) {
    auto byte = next_byte(in);
    if (!byte) return std::unexpected(byte.error());
    if (*byte == EOF) break;
    line.push_back(static_cast<char>(*byte));
    if (*byte == '\n') break;
  }
  if (!codec::is_utf8(line)) return std::unexpected(not_utf8());
  if (line.ends_with('\n')) {
    line.pop_back();
    if (line.ends_with('\r')) line.pop_back();
  }
  return line;
}

std::string ask_username() {
  if (std::fputs("Username: ", stdout) == EOF || std::fflush(stdout) != 0) platform::panic("failed writing to stdout");
  auto name = read_username_line(stdin);
  if (!name) platform::panic("failed reading the user name from stdin: " + name.error().message());
  return *name;
}

std::expected<std::string, platform::IoError> ask_password(const std::string& prompt) {
  auto line = platform::read_without_echo(prompt, [] { return read_password_line(stdin); });
  if (!line) return line;
  if (std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) return std::unexpected(platform::IoError::last_os_error());
  return line;
}

}  // namespace virovudized
