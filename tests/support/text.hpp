#pragma once
// Test helpers for the text a program printed.

#include <string>

namespace testsupport {

// How often `what` stands in `text`, overlapping ones included.
inline int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace testsupport
