#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>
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

// A stretch of the line and the colour it is drawn in (none: plain).
struct Piece {
  std::string text;
  std::string_view colour{};
};

// Columns on the terminal: every character is one column wide, the spinner's included.
std::size_t columns(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

std::size_t columns(const std::vector<Piece>& pieces) {
  std::size_t total = 0;
  for (const auto& piece : pieces) total += columns(piece.text);
  return total;
}

// The first `limit` columns of `text`.
std::string first_columns(const std::string& text, std::size_t limit) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((text[at] & 0xC0) == 0x80) continue;
    if (seen++ == limit) return text.substr(0, at);
  }
  return text;
}

Piece spinner(std::optional<std::size_t> frame) {
  if (!frame) return {" "};
  return {std::string(spinner_frames[*frame % spinner_frames.size()]), green};
}

std::vector<Piece> bar_pieces(const BarState& state, std::size_t width) {
  double fraction = 0;
  if (state.total) fraction = *state.total == 0 ? 1.0 : std::min(1.0, static_cast<double>(state.position) / static_cast<double>(*state.total));
  const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(width));
  const std::size_t head = fraction > 0 && filled < width ? 1 : 0;
  return {{"["}, {std::string(filled, '#') + std::string(head, '>'), cyan}, {std::string(width - filled - head, '-'), blue},
          {"]"}};
}

// The pieces with the bar taking what `width` leaves; the optional fields go, the time left first,
// when not even an empty bar would fit.
std::vector<Piece> layout(const BarState& state, std::size_t width) {
  const Piece elapsed{fmt::format("[{}] ", elapsed_precise(state.elapsed))};
  const Piece bytes{fmt::format(" {}/{}", human_bytes(state.position), state.total ? human_bytes(*state.total) : "?")};
  const Piece time_left{fmt::format(" ({})", eta(state))};
  const std::vector<std::vector<Piece>> forms = {{elapsed, bytes, time_left}, {elapsed, bytes}, {bytes}};
  for (std::size_t form = 0; form < forms.size(); ++form) {
    const std::vector<Piece>& fields = forms[form];
    const std::size_t used = 2 + 2 + columns(fields);  // spinner, blank and the bar's brackets
    if (used > width && form + 1 < forms.size()) continue;
    std::vector<Piece> pieces = {spinner(state.spinner_frame), {" "}};
    if (fields.size() > 1) pieces.push_back(fields[0]);
    for (auto& piece : bar_pieces(state, width > used ? width - used : 0)) pieces.push_back(std::move(piece));
    for (std::size_t i = fields.size() > 1 ? 1 : 0; i < fields.size(); ++i) pieces.push_back(fields[i]);
    return pieces;
  }
  return {};
}

}  // namespace

std::string render(const BarState& state, std::size_t width, bool colour) {
  std::string line;
  std::size_t left = width;  // what does not fit is cut off, so the line never wraps
  for (const Piece& piece : layout(state, width)) {
    const std::string text = first_columns(piece.text, left);
    left -= columns(text);
    if (text.empty()) continue;
    if (colour && !piece.colour.empty()) line += fmt::format("{}{}{}", piece.colour, text, reset);
    else line += text;
  }
  return line;
}

}  // namespace progress
