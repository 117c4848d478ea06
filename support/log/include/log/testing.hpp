#pragma once
// For tests: records the lines that pass a filter instead of writing them, while in scope.

#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"

namespace logging::testing {

struct Line {
  Level level;
  std::string target;
  std::string message;
  bool operator==(const Line&) const = default;
};

class CapturedLines {
 public:
  explicit CapturedLines(std::string_view filter = "trace");
  ~CapturedLines();
  CapturedLines(const CapturedLines&) = delete;
  CapturedLines& operator=(const CapturedLines&) = delete;

  const std::vector<Line>& lines() const { return lines_; }
  std::vector<std::string> messages() const;

  void record(Line line) { lines_.push_back(std::move(line)); }

 private:
  std::vector<Line> lines_;
};

}  // namespace logging::testing
