// Feeds arbitrary bytes to the state-file reader and, when a box loads, to its opening; the first
// byte 'P' instead hands the rest to the reader of opened login text.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "state/last_login.hpp"
#include "state/launcher_info.hpp"
#include "support/scratch.hpp"

namespace {

// A folder of its own for the state file, removed when the process ends normally (a replay of
// the corpus runs on every test run).
class ScratchFolder {
 public:
  ScratchFolder() {
    folder_ = testsupport::make_unique_folder("state-fuzz-");
    file_ = folder_ / ".virovudized";
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

const std::filesystem::path& scratch_file() {
  static const ScratchFolder scratch;
  return scratch.file();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!input.empty() && input[0] == 'P') {
    (void)virovudized::read_last_login_toml(input.substr(1));
    return 0;
  }
  std::ofstream(scratch_file(), std::ios::binary | std::ios::trunc) << input;
  auto info = virovudized::read_launcher_info(scratch_file());
  if (info && info->last_login) (void)virovudized::decrypt_last_login(*info->last_login, "password");
  return 0;
}
