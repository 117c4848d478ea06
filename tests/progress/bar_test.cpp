#include "progress/bar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace std::chrono_literals;
using progress::Bar;
using progress::BarState;

std::string without_colours(const std::string& text) { return std::regex_replace(text, std::regex("\x1b\\[[0-9]*m"), ""); }

struct RenderCase {
  BarState state;
  std::size_t width;
  std::string line;
};

TEST(ProgressRender, FieldsAndBarFillTheWidth) {
  const std::vector<RenderCase> cases = {
      // 14 columns before the bar and 21 after it leave 25 for the bar; a quarter is 6 "#" and the head.
      {{512, 2048, 3s, 0}, 60, "⠁ [00:00:03] [######>------------------] 512 B/2.00 KiB (9s)"},
      {{0, 5 * 1024 * 1024, 0s, 2}, 50, "⠉ [00:00:00] [-----------------] 0 B/5.00 MiB (0s)"},
      {{3 << 20, 4 << 20, 3661s, 28}, 52, "⠈ [01:01:01] [#########>---] 3.00 MiB/4.00 MiB (20m)"},
      {{1536, std::nullopt, 61s, 29}, 40, "⠁ [00:01:01] [----------] 1.50 KiB/? (?)"},
      {{10, 10, 1s, std::nullopt}, 32, "  [00:00:01] [##] 10 B/10 B (0s)"},
      {{10, 10, 1s, std::nullopt}, 20, "  [00:00:01] [] 10 B/10 B (0s)"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_colours(progress::render(c.state, c.width)), c.line) << c.line;
}

TEST(ProgressRender, SpinnerIsGreenDonePartCyanRestBlue) {
  EXPECT_EQ(progress::render({1, 2, 0s, 0}, 32),
            "\x1b[32m⠁\x1b[0m [00:00:00] [\x1b[36m##>\x1b[0m\x1b[34m-\x1b[0m] 1 B/2 B (0s)");
}

class ProgressBar : public testing::Test {
 protected:
  Bar bar(std::optional<std::uint64_t> total) {
    return Bar(total, Bar::Terminal{40, [this](std::string_view text) { written.emplace_back(text); }},
               [this] { return now; });
  }
  std::vector<std::string> plain_written() const {
    std::vector<std::string> out;
    for (const auto& text : written) out.push_back(without_colours(text));
    return out;
  }
  Bar::Clock::time_point now{};
  std::vector<std::string> written;
};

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

TEST(ProgressBarOffTerminal, DrawsNothing) {
  testing::internal::CaptureStderr();
  {
    Bar download(std::uint64_t{10}, std::nullopt, Bar::Clock::now);
    download.set_position(5);
    download.finish();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
