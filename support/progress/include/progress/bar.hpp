#pragma once
// The download's progress bar: a green spinner, the elapsed time, a bar as wide as the line allows
// ("#" done, ">" head, "-" rest; cyan and blue), the bytes received of the total and the time left.
// It redraws its one line in place, at most every 66 ms, and only on a terminal, at the terminal's
// width at that moment; it never wraps.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace progress {

struct BarState {
  std::uint64_t position = 0;
  std::optional<std::uint64_t> total;  // absent when the length is not known
  std::chrono::steady_clock::duration elapsed{};
  std::optional<std::size_t> spinner_frame;  // absent once finished: a blank instead
};

// The bar's line for a terminal `width` columns wide, never wider: the bar shrinks first, then the
// time left and the elapsed time go, and what still does not fit is cut off. With `colour`, it
// carries its colour sequences.
std::string render(const BarState& state, std::size_t width, bool colour = true);

class Bar {
 public:
  using Clock = std::chrono::steady_clock;

  // Where a bar draws.
  struct Terminal {
    std::function<std::size_t()> width;  // asked before every redraw: the terminal may be resized
    std::function<void(std::string_view)> write;
    bool colour = true;
    // A Windows console, which moves to the next row as soon as its last column is written and
    // may count the bytes of escape sequences as cells: the line keeps off the last column and
    // goes back over the old one, which filled the width too, with a carriage return alone.
    bool console = false;
  };

  // Draws on standard error when it is a terminal, else nowhere; in colour where the logger's
  // lines are coloured.
  explicit Bar(std::optional<std::uint64_t> total);
  Bar(std::optional<std::uint64_t> total, std::optional<Terminal> terminal, std::function<Clock::time_point()> now);

  // Moves the spinner one frame and redraws unless the last redraw is too recent.
  void set_position(std::uint64_t position);
  // Fills the bar (a bar without a total takes its position as the total), draws it a last time
  // with a blank spinner and leaves it on its own line.
  void finish();

 private:
  void draw(std::optional<std::size_t> spinner_frame);

  BarState state_;
  std::optional<Terminal> terminal_;
  std::function<Clock::time_point()> now_;
  Clock::time_point started_;
  std::optional<Clock::time_point> last_draw_;
  std::size_t moves_ = 0;
};

}  // namespace progress
