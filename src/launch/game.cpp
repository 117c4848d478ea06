#include "launch/game.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/base64.hpp"
#include "launch/login.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"

extern char** environ;

namespace virovudized {
namespace {

using Variable = std::pair<std::string, std::string>;

std::string metadata_text(const yggdrasil::MetaPayload& metadata) {
  const std::string json = yggdrasil::write_meta_payload(metadata);
  return codec::base64_encode(std::span(reinterpret_cast<const unsigned char*>(json.data()), json.size()));
}

// In the order the game's scripts know them.
std::vector<Variable> game_variables(const yggdrasil::LastLogin& login, const yggdrasil::MetaPayload& metadata,
                                     const JavaOptions& java) {
  return {
      {"PREFETCH", metadata_text(metadata)},
      {"USERNAME", login.selected_profile.name},
      {"ACCESS_TOKEN", login.access_token},
      {"PROFILE_UUID", login.selected_profile.id},
      {"MIN_MEMORY", java.min_memory},
      {"MAX_MEMORY", java.max_memory},
      {"MINECRAFT_ARGS", java.additional_args},
      {"JAVAPATH", java.java_path.value_or("java")},
  };
}

// The launcher's own environment, with the game's variables in place of any of the same name.
// Names compare exactly, as POSIX environments do.
std::vector<std::string> game_environment(const std::vector<Variable>& variables) {
  auto is_replaced = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::ranges::any_of(variables, [&](const Variable& variable) { return variable.first == name; });
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (!is_replaced(*entry)) environment.emplace_back(*entry);
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  return environment;
}

// The first folder of a search path that is named; an empty entry names none.
std::optional<std::filesystem::path> first_named_folder(std::string_view search_path) {
  for (std::size_t start = 0; start < search_path.size();) {
    const std::size_t end = std::min(search_path.find(':', start), search_path.size());
    if (end > start) return std::filesystem::path(search_path.substr(start, end - start));
    start = end + 1;
  }
  return std::nullopt;
}

// The shell on the game's search path, which is the inherited one.
std::expected<std::filesystem::path, LauncherError> find_shell() {
  const std::string search_path = platform::environment_variable("PATH").value_or("");
  std::optional<std::filesystem::path> shell;
  if (auto first = first_named_folder(search_path)) shell = platform::find_program("sh", *first, search_path);
  if (!shell) return std::unexpected(LauncherError::FileErr{
                  platform::IoError::custom(platform::IoKind::NotFound, "program not found")});
  // The child changes into the state folder before it starts, so a relative path would miss.
  return std::filesystem::absolute(*shell);
}

}  // namespace

std::expected<void, GameError> start_game(const std::string& auth_server, const std::filesystem::path& state_dir,
                                              const yggdrasil::MetaPayload& metadata, const JavaOptions& java,
                                              const std::optional<std::string>& user,
                                              const std::optional<std::string>& password, bool offline,
                                              platform::FileLock state_lock) {
  auto logged_in = login(auth_server, state_dir, user, password, offline);
  state_lock.release();
  if (!logged_in) return std::unexpected(logged_in.error());
  auto shell = find_shell();
  if (!shell) return std::unexpected(shell.error());
  const platform::SpawnOptions options{.environment = game_environment(game_variables(*logged_in, metadata, java)),
                                       .working_folder = state_dir};
  // The script's exit code is the game's affair.
  auto ended = platform::run_and_wait(*shell, {"start.sh"}, options);
  if (!ended && ended.error().stage == platform::RunFailure::Stage::Start)
    return std::unexpected(LauncherError::FileErr{ended.error().error});
  if (!ended) return std::unexpected(ended.error().error);
  return {};
}

}  // namespace virovudized
