#include "platform/file.hpp"

namespace platform {

std::FILE* open_for_writing(const std::filesystem::path& path) { return std::fopen(path.c_str(), "wbe"); }

}  // namespace platform
