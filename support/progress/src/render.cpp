#include <fmt/format.h>

#include <array>
#include <string_view>

#include "progress/bar.hpp"

namespace progress {
namespace {

constexpr std::array<std::string_view, 29> spinner_frames = {
    "⠁", "⠁", "⠉", "⠙", "⠚", "⠒", "⠂", "⠂", "⠒", "⠲", "⠴", "⠤", "⠄", "⠄", "⠤",
    "⠠", "⠠", "⠤", "⠦", "⠖", "⠒", "⠐", "⠐", "⠒", "⠓", "⠋", "⠉", "⠈", "⠈"};

constexpr std::string_view green = "\x1b[32m";
constexpr std::string_view cyan = "\x1b[36m";
constexpr std::string_view blue = "\x1b[34m";
constexpr std::string_view reset = "\x1b[0m";

std::string spinner(std::optional<std::size_t> frame) {
  if (!frame) return " ";
  return fmt::format("{}{}{}", green, spinner_frames[*frame % spinner_frames.size()], reset);
}

std::string elapsed_precise(std::chrono::steady_clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// Binary units: "512 B", "1.50 KiB", "3.00 MiB".
std::string human_bytes(std::uint64_t bytes) {
  constexpr std::array<std::string_view, 6> units = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return fmt::format("{} B", bytes);
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < units.size()) value /= 1024, ++unit;
  return fmt::format("{:.2f} {}", value, units[unit]);
}

// The time left at the average rate so far, in its largest whole unit: "9s", "4m", "2h".
std::string eta(const BarState& state) {
  if (!state.total) return "?";
  if (state.position == 0 || state.position >= *state.total) return "0s";
  const double seconds = std::chrono::duration<double>(state.elapsed).count() *
                         static_cast<double>(*state.total - state.position) / static_cast<double>(state.position);
  const auto whole = static_cast<std::uint64_t>(seconds);
  if (whole < 60) return fmt::format("{}s", whole);
  if (whole < 3600) return fmt::format("{}m", whole / 60);
  return fmt::format("{}h", whole / 3600);
}

std::string bar(const BarState& state, std::size_t width) {
  double fraction = 0;
  if (state.total) fraction = *state.total == 0 ? 1.0 : std::min(1.0, static_cast<double>(state.position) / *state.total);
  const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(width));
  const std::size_t head = fraction > 0 && filled < width ? 1 : 0;
  return fmt::format("{}{}{}{}{}{}{}", cyan, std::string(filled, '#'), std::string(head, '>'), reset, blue,
                     std::string(width - filled - head, '-'), reset);
}

}  // namespace

std::string render(const BarState& state, std::size_t width) {
  const std::string before = fmt::format("[{}] [", elapsed_precise(state.elapsed));
  const std::string after = fmt::format("] {}/{} ({})", human_bytes(state.position),
                                        state.total ? human_bytes(*state.total) : "?", eta(state));
  // The spinner and its space take two columns; every other field is plain ASCII.
  const std::size_t used = 2 + before.size() + after.size();
  const std::size_t bar_width = width > used ? width - used : 0;
  return spinner(state.spinner_frame) + " " + before + bar(state, bar_width) + after;
}

}  // namespace progress
