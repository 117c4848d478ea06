// Feeds arbitrary bytes to the state-file reader and, when a box loads, to its opening; the first
// byte 'P' instead hands the rest to the reader of opened login text.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "state/last_login.hpp"
#include "state/launcher_info.hpp"

namespace {

const std::string& scratch_file() {
  static const std::string path = [] {
    std::string folder = "/tmp/state-fuzz-XXXXXX";
    if (!::mkdtemp(folder.data())) std::abort();
    return folder + "/.virovudized";
  }();
  return path;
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
