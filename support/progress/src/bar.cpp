#include "log/logger.hpp"
#include "platform/console.hpp"
#include "platform/system.hpp"
#include "progress/bar.hpp"

namespace progress {
namespace {

constexpr std::chrono::milliseconds redraw_interval{1000 / 15};

std::size_t standard_error_width() { return platform::terminal_width(platform::Stream::Error).value_or(80); }

// A failed write drops the rest of the text: the bar is only a picture.
void write_standard_error(std::string_view text) { (void)platform::write_text(platform::Stream::Error, text); }

// Colours through the console's text attributes, so that no escape sequence takes a cell.
void write_console(std::string_view text) { platform::write_with_text_attributes(platform::Stream::Error, text); }

// The logger's own rule, so the bar and the log lines beside it agree.
bool colour_on_standard_error() {
  return logging::use_colour(logging::colour_style(platform::environment_variable("VIROVUDIZED_LOG_STYLE")),
                             platform::is_terminal(platform::Stream::Error), platform::environment_variable("TERM"),
                             platform::environment_variable("NO_COLOR").has_value());
}

std::optional<Bar::Terminal> standard_error_terminal() {
  if (!platform::is_terminal(platform::Stream::Error)) return std::nullopt;
  if (platform::is_console(platform::Stream::Error))
    return Bar::Terminal{standard_error_width, write_console, colour_on_standard_error(), true};
  return Bar::Terminal{standard_error_width, write_standard_error, colour_on_standard_error()};
}

}  // namespace

Bar::Bar(std::optional<std::uint64_t> total) : Bar(total, standard_error_terminal(), Clock::now) {}

Bar::Bar(std::optional<std::uint64_t> total, std::optional<Terminal> terminal, std::function<Clock::time_point()> now)
    : terminal_(std::move(terminal)), now_(std::move(now)), started_(now_()) {
  state_.total = total;
}

void Bar::set_position(std::uint64_t position) {
  state_.position = position;
  const std::size_t frame = moves_++;
  if (last_draw_ && now_() - *last_draw_ < redraw_interval) return;
  draw(frame);
}

void Bar::finish() {
  if (!state_.total) state_.total = state_.position;
  state_.position = *state_.total;
  draw(std::nullopt);
  if (terminal_) terminal_->write("\n");
}

void Bar::draw(std::optional<std::size_t> spinner_frame) {
  if (!terminal_) return;
  const auto now = now_();
  last_draw_ = now;
  state_.elapsed = now - started_;
  state_.spinner_frame = spinner_frame;
  const std::size_t width = terminal_->width();
  if (terminal_->console) {
    terminal_->write("\r" + render(state_, width > 0 ? width - 1 : 0, terminal_->colour));
    return;
  }
  // The old line is erased whole first, so a shorter new one leaves nothing of it behind.
  terminal_->write("\r\x1b[2K" + render(state_, width, terminal_->colour));
}

}  // namespace progress
