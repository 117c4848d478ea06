/*
 * Tests the progress line. render turns a state into a line that fills the terminal width exactly,
 * dropping fields and then cutting text as the width shrinks. Bar redraws on set_position at most
 * every 66 ms, and always on finish. The fixture replaces the terminal and the clock with its own
 * fields, so the width and the time can be changed between calls.
 */
#include "progress/bar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace std::chrono_literals;
using progress::Bar;
using progress::BarState;

// Removes SGR sequences such as "\x1b[32m" and "\x1b[0m", so lines can be compared as plain text.
std::string without_colours(const std::string& text) { return std::regex_replace(text, std::regex("\x1b\\[[0-9]*m"), ""); }

struct RenderCase {
  BarState state;
  std::size_t width;
  std::string line;
};

TEST(ProgressRender, FieldsAndBarFillTheWidth) {
  // A state holds the position, the optional total, the elapsed time and an optional spinner
  // frame; a frame of nullopt shows two blanks. The estimate is derived from the rate so far: 512
  // of 2048 bytes in 3 s leaves 1536 bytes at about 171 B/s, which is 9 s.
  const std::vector<RenderCase> cases = {
      // 14 columns before the bar and 21 after it leave 25 for the bar; a quarter is 6 "#" and the head.
      {{512, 2048, 3s, 0}, 60, "⠁ [00:00:03] [######>------------------] 512 B/2.00 KiB (9s)"},
      {{0, 5 * 1024 * 1024, 0s, 2}, 50, "⠉ [00:00:00] [-----------------] 0 B/5.00 MiB (0s)"},
      {{3 << 20, 4 << 20, 3661s, 28}, 52, "⠈ [01:01:01] [#########>---] 3.00 MiB/4.00 MiB (20m)"},
      {{1536, std::nullopt, 61s, 29}, 40, "⠁ [00:01:01] [----------] 1.50 KiB/? (?)"},
      {{10, 10, 1s, std::nullopt}, 32, "  [00:00:01] [##] 10 B/10 B (0s)"},
      {{10, 10, 1s, std::nullopt}, 20, "  [######] 10 B/10 B"},
  };
  // Colours are stripped, so only the layout is compared.
  for (const auto& c : cases) EXPECT_EQ(without_colours(progress::render(c.state, c.width)), c.line) << c.line;
}

// Terminal columns: each character takes one, the spinner's three bytes too.
std::size_t columns(const std::string& text) {
  // Counts only bytes that are not UTF-8 continuation bytes (10xxxxxx), so each character counts
  // as one column.
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

// Fields are dropped in order as the width shrinks: the estimate first, then the elapsed time,
// then the bar's contents. Only after that is the text cut, as at width 20.
TEST(ProgressRender, FillsExactlyTheWidthAndDropsTheTimesBeforeCutting) {
  // 150 of 200 MiB in 3599 s leaves 50 MiB at about 0.042 MiB/s, or roughly 1200 s, which shows as
  // 19m.
  const BarState large{150u << 20, 200u << 20, 3599s, 5};
  const std::vector<RenderCase> cases = {
      {large, 200, ""},
      {large, 80, "⠒ [00:59:59] [###########################>---------] 150.00 MiB/200.00 MiB (19m)"},
      {large, 44, "⠒ [00:59:59] [>] 150.00 MiB/200.00 MiB (19m)"},
      {large, 40, "⠒ [00:59:59] [##>] 150.00 MiB/200.00 MiB"},
      {large, 30, "⠒ [###>] 150.00 MiB/200.00 MiB"},
      {large, 26, "⠒ [] 150.00 MiB/200.00 MiB"},
      {large, 20, "⠒ [] 150.00 MiB/200."},
      {{512, 2048, 3s, 0}, 20, "⠁ [>] 512 B/2.00 KiB"},
      {{0, std::nullopt, 0s, 0}, 20, "⠁ [----------] 0 B/?"},
  };
  for (const auto& c : cases) {
    // Colour must not change the visible layout, so both forms are checked against the same
    // expectation.
    for (bool colour : {true, false}) {
      const std::string line = without_colours(progress::render(c.state, c.width, colour));
      EXPECT_EQ(columns(line), c.width) << line;
      if (!c.line.empty()) {
        EXPECT_EQ(line, c.line);
      }
    }
  }
}

TEST(ProgressRender, WithoutColourHasNoEscapeSequences) {
  // With colour off, the line is the plain layout with no escape bytes at all.
  EXPECT_EQ(progress::render({1, 2, 0s, 0}, 32, false), "⠁ [00:00:00] [##>-] 1 B/2 B (0s)");
}

// The spinner is green, the filled part with its head is cyan and the rest is blue, each closed
// with a reset.
TEST(ProgressRender, SpinnerIsGreenDonePartCyanRestBlue) {
  EXPECT_EQ(progress::render({1, 2, 0s, 0}, 32),
            "\x1b[32m⠁\x1b[0m [00:00:00] [\x1b[36m##>\x1b[0m\x1b[34m-\x1b[0m] 1 B/2 B (0s)");
}

// The bar reads its width and time from the fixture's fields and appends each write to written, so
// each test drives both and checks every write.
class ProgressBar : public testing::Test {
 protected:
  Bar bar(std::optional<std::uint64_t> total, bool console = false) {
    return Bar(total,
               Bar::Terminal{[this] { return width; }, [this](std::string_view text) { written.emplace_back(text); },
                             true, console},
               [this] { return now; });
  }
  std::vector<std::string> plain_written() const {
    std::vector<std::string> out;
    for (const auto& text : written) out.push_back(without_colours(text));
    return out;
  }
  Bar::Clock::time_point now{};
  std::size_t width = 40;
  std::vector<std::string> written;
};

// The draw at 0 ms sets the interval. The call at 65 ms is skipped, the one at 66 ms draws, and
// finish at 67 ms draws anyway and then writes a newline. The spinner advances once per
// set_position call, even a skipped one.
TEST_F(ProgressBar, RedrawsAtMostEvery66MillisecondsAndAlwaysWhenFinished) {
  Bar download = bar(1000);
  download.set_position(100);
  now += 65ms;
  download.set_position(200);
  now += 1ms;
  download.set_position(300);  // third position: the spinner has moved two frames
  now += 1ms;
  download.finish();
  EXPECT_EQ(plain_written(), (std::vector<std::string>{
                                 "\r\x1b[2K⠁ [00:00:00] [>------] 100 B/1000 B (0s)",
                                 "\r\x1b[2K⠉ [00:00:00] [##>----] 300 B/1000 B (0s)",
                                 "\r\x1b[2K  [00:00:00] [######] 1000 B/1000 B (0s)",
                                 "\n",
                             }));
}

// With no total, finish shows the received count as the total: 5000 B is 4.88 KiB.
TEST_F(ProgressBar, UnknownTotalEndsAsTheReceivedCount) {
  Bar download = bar(std::nullopt);
  download.set_position(5000);
  now += 2s;
  download.finish();
  EXPECT_EQ(plain_written(), (std::vector<std::string>{
                                 "\r\x1b[2K⠁ [00:00:00] [----------] 4.88 KiB/? (?)",
                                 "\r\x1b[2K  [00:00:02] [##] 4.88 KiB/4.88 KiB (0s)",
                                 "\n",
                             }));
}

// The width is read at each redraw: 120, then 20, then 60.
TEST_F(ProgressBar, EachRedrawTakesTheTerminalWidthOfThatMoment) {
  Bar download = bar(1000);
  width = 120;
  download.set_position(100);
  width = 20;
  now += 1s;
  download.set_position(500);
  width = 60;
  download.finish();
  // The writes are three redraws and the closing newline.
  ASSERT_EQ(written.size(), 4u);
  const std::string erase = "\r\x1b[2K";
  EXPECT_EQ(columns(plain_written()[0]), erase.size() + 120);
  // At width 20 there is no room for the times, so both are dropped.
  EXPECT_EQ(plain_written()[1], erase + "⠁ [#>-] 500 B/1000 B");
  EXPECT_EQ(columns(plain_written()[2]), erase.size() + 60);
}

// A console wraps once its last column is written, and Wine's counts an erase sequence's bytes as
// cells: each redraw there is a carriage return and a line one column short of the width.
TEST_F(ProgressBar, OnAConsoleKeepsOffTheLastColumnWithoutAnEraseSequence) {
  // In console mode, each redraw is only a carriage return followed by width - 1 columns, so 100
  // gives 99 and 30 gives 29.
  Bar download = bar(1000, true);
  width = 100;
  download.set_position(100);
  width = 30;
  now += 1s;
  download.set_position(500);
  download.finish();
  EXPECT_EQ(plain_written(), (std::vector<std::string>{
                                 "\r⠁ [00:00:00] [######>-----------------------------------------------------------] 100 B/1000 B (0s)",
                                 "\r⠁ [00:00:01] [>] 500 B/1000 B",
                                 "\r  [00:00:01] [] 1000 B/1000 B",
                                 "\n",
                             }));
  EXPECT_EQ(columns(plain_written()[0]), 1 + 99);
  EXPECT_EQ(columns(plain_written()[1]), 1 + 29);
}

TEST(ProgressBarOffTerminal, DrawsNothing) {
  testing::internal::CaptureStderr();
  {
    // With no terminal given, the bar must write nothing, not even to stderr.
    Bar download(std::uint64_t{10}, std::nullopt, Bar::Clock::now);
    download.set_position(5);
    download.finish();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
