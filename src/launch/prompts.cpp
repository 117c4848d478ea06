/*
 * Reads the console prompts' lines from one buffered reader over standard input. InputBytes asks
 * its source for a new piece only when the current one is used up, and it remembers the end once
 * an empty piece arrives, so later reads never ask the source again. The two line readers take
 * bytes through next and skip, and they check a line for UTF-8 only once it is complete.
 * ask_username and ask_password share the function-local standard_input reader, so bytes already
 * fetched by one prompt stay there for the next.
 */
#include "launch/prompts.hpp"

#include "codec/utf8.hpp"
#include "platform/console.hpp"
#include "platform/panic.hpp"

namespace virovudized {
namespace {

platform::IoError not_utf8() {
  return platform::IoError::custom(platform::IoKind::InvalidData, "stream did not contain valid UTF-8");
}

InputBytes& standard_input() {
  static InputBytes input(platform::read_standard_input);
  return input;
}

}  // namespace

// False at the end of the input.
std::expected<bool, platform::IoError> InputBytes::fill() {
  // Loops only to replace a used-up piece: a non-empty piece ends the loop, an empty one sets
  // ended_, and ended_ is never cleared.
  while (!ended_ && at_ == piece_.size()) {
    auto piece = source_();
    // On a source error piece_, at_ and ended_ stay as they were, so the next call asks the source
    // again.
    if (!piece) return std::unexpected(piece.error());
    ended_ = piece->empty();
    piece_ = std::move(*piece);
    at_ = 0;
  }
  return !ended_;
}

std::expected<std::optional<char>, platform::IoError> InputBytes::next() {
  auto more = fill();
  if (!more) return std::unexpected(more.error());
  if (!*more) return std::nullopt;
  return piece_[at_++];
}

std::expected<void, platform::IoError> InputBytes::skip(char byte) {
  auto more = fill();
  if (!more) return std::unexpected(more.error());
  // Only peeks unless the byte matches; at the end of the input nothing is taken and the call
  // still succeeds.
  if (*more && piece_[at_] == byte) ++at_;
  return {};
}

std::expected<std::string, platform::IoError> read_username_line(InputBytes& in, bool carriage_return_only) {
  std::string name;
  for (;;) {
    auto byte = in.next();
    if (!byte) return std::unexpected(byte.error());
    // Example: "ann\r\nbob" gives "ann" and leaves "bob" for the next read; "ann\nbob" gives "ann"
    // unless carriage_return_only, in which case the line feed becomes part of the name.
    if (!*byte || (**byte == '\n' && !carriage_return_only)) break;
    if (**byte == '\r') {
      if (auto skipped = in.skip('\n'); !skipped) return std::unexpected(skipped.error());
      break;
    }
    name.push_back(**byte);
  }
  // Checked after the whole line is taken, so a line that is not UTF-8 is still used up and the
  // next prompt starts after it.
  if (!codec::is_utf8(name)) return std::unexpected(not_utf8());
  return name;
}

std::expected<std::string, platform::IoError> read_password_line(InputBytes& in) {
  std::string line;
  for (;;) {
    auto byte = in.next();
    if (!byte) return std::unexpected(byte.error());
    if (!*byte) break;
    line.push_back(**byte);
    // The line feed is kept for now so that only a final one is stripped below: "pw\r\n" gives
    // "pw", but "pw\r" at the input's end stays "pw\r".
    if (**byte == '\n') break;
  }
  if (!codec::is_utf8(line)) return std::unexpected(not_utf8());
  if (line.ends_with('\n')) {
    line.pop_back();
    if (line.ends_with('\r')) line.pop_back();
  }
  return line;
}

std::expected<std::string, platform::IoError> ask_username() {
  if (!platform::write_text(platform::Stream::Output, "Username: ")) platform::panic("failed writing to stdout");
  auto name = read_username_line(standard_input());
  // Text that is no UTF-8 (a console's code page piped in) is the player's input, not a broken stream.
  if (!name && name.error().kind() != platform::IoKind::InvalidData)
    platform::panic("failed reading the user name from stdin: " + name.error().message());
  return name;
}

std::expected<std::string, platform::IoError> ask_password(const std::string& prompt) {
  auto line = platform::read_without_echo(prompt, [] { return read_password_line(standard_input()); });
  // The line feed the player typed was not echoed, so one is written here to start later output on
  // a new line.
  if (!line) return line;
  if (auto written = platform::write_text(platform::Stream::Output, "\n"); !written)
    return std::unexpected(written.error());
  return line;
}

}  // namespace virovudized
