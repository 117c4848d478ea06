#pragma once
// For tests: while in scope, the lines that pass `filter` are recorded instead of written; the
// logger in place before comes back when it goes out of scope.

#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"
#include "log/logger.hpp"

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

  const Filter& filter() const { return filter_; }
  void record(Line line) { lines_.push_back(std::move(line)); }

 private:
  Filter filter_;
  CapturedLines* outer_;
  Level outer_max_level_;
  std::vector<Line> lines_;
};

}  // namespace logging::testing
