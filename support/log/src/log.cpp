// Provisional logger: every line at or below the overall limit goes to standard error.
#include "log/log.hpp"

#include <unistd.h>

#include <chrono>
#include <fmt/chrono.h>
#include <string>

#include "log/testing.hpp"

namespace logging {
namespace {

testing::CapturedLines* capture = nullptr;

const char* level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "";
}

}  // namespace

void write(Level level, std::string_view target, std::string_view message) {
  if (capture) {
    capture->record({level, std::string(target), std::string(message)});
    return;
  }
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::string line = fmt::format("[{:%Y-%m-%dT%H:%M:%SZ} {:<5} {}] {}\n", now, level_name(level), target, message);
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

void init_from_environment() { detail::max_level = Level::Info; }

namespace testing {

CapturedLines::CapturedLines(std::string_view) {
  capture = this;
  detail::max_level = Level::Trace;
}

CapturedLines::~CapturedLines() {
  capture = nullptr;
  detail::max_level = Level::Info;
}

std::vector<std::string> CapturedLines::messages() const {
  std::vector<std::string> out;
  for (const auto& line : lines_) out.push_back(line.message);
  return out;
}

}  // namespace testing
}  // namespace logging
