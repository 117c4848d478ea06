#pragma once
// The process-wide logger: lines go to standard error, filtered by target and level.
//
// Call sites use the LOG_* macros: the level is compared with the overall limit before the
// message is formatted, so a line that no directive admits costs one comparison.

#include <fmt/format.h>

#include <string_view>

namespace logging {

enum class Level : unsigned char { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

namespace detail {
// The most detailed level any directive admits; fixed when the logger is installed.
inline Level max_level = Level::Info;
}  // namespace detail

// Whether a line of `level` may pass any directive at all (the overall level limit).
inline bool enabled(Level level) { return level <= detail::max_level; }

// Applies the directives and the message expression, then writes the line in one write.
void write(Level level, std::string_view target, std::string_view message);

// Installs the logger from VIROVUDIZED_LOG and VIROVUDIZED_LOG_STYLE; warnings about the
// filter go straight to standard error.
void init_from_environment();

}  // namespace logging

#define VV_LOG(level, target, ...)                                                   \
  do {                                                                               \
    if (::logging::enabled(level)) ::logging::write(level, target, ::fmt::format(__VA_ARGS__)); \
  } while (0)
#define LOG_ERROR(target, ...) VV_LOG(::logging::Level::Error, target, __VA_ARGS__)
#define LOG_INFO(target, ...) VV_LOG(::logging::Level::Info, target, __VA_ARGS__)
