#pragma once
// Semantic versions: "1.7.0", "2.0.0-rc.1+build.5".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace semver {

// A pre-release or build identifier: a number, or any other text of letters, digits and hyphens.
using Identifier = std::variant<std::uint64_t, std::string>;

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<Identifier> pre;
  std::vector<Identifier> build;

  // Build identifiers do not take part: 1.6.0+a == 1.6.0+b. A numeric identifier never equals
  // an alphanumeric one.
  bool operator==(const Version& other) const {
    return major == other.major && minor == other.minor && patch == other.patch && pre == other.pre;
  }

  // "1.2.3", then "-" and the pre-release identifiers, then "+" and the build identifiers.
  std::string to_string() const;
};

// Parses one version with blanks (space, tab, line feed, carriage return) around it. The error is
// the parser's message: "expected more input", "encountered unexpected token: Dot",
// "expected end of input, but got: [Dot, Numeric(4)]" or "lexer error: UnexpectedChar('#')".
std::expected<Version, std::string> parse(std::string_view text);

}  // namespace semver
