/*
 * Keeps a small file in each marked folder: a fixed heading line followed by a line naming the
 * run. It tells a folder this run made apart from one left by a run that has ended.
 * mark_as_this_runs writes that file, unmark removes it only while it still names this run, and
 * is_abandoned reads it back through run_named_by. remove_marked deletes everything else in the
 * folder before the folder itself.
 */
#include "owner_mark.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/file.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_system.hpp"
#include "platform/run_identity.hpp"
#include "tempfs/tempfs.hpp"

namespace tempfs::detail {
namespace {

namespace fs = std::filesystem;
using platform::IoError;

const std::filesystem::path mark_name(run_file_name);
constexpr std::string_view mark_heading = "virovudized-cli temporary folder of the run\n";
constexpr std::size_t mark_limit = 512;

std::string mark_of(const std::string& run) { return std::string(mark_heading) + run + "\n"; }

// The run a mark's content names, absent when the content is no mark.
std::optional<std::string> run_named_by(const std::string& content) {
  if (!content.starts_with(mark_heading) || !content.ends_with('\n')) return std::nullopt;
  // Strips the heading and the final line break: content made by mark_of("42") gives back "42".
  std::string run = content.substr(mark_heading.size(), content.size() - mark_heading.size() - 1);
  // An empty name or a second line means the content is not in the form mark_of writes.
  if (run.empty() || run.find('\n') != std::string::npos) return std::nullopt;
  return run;
}

bool is_entry_of_type(const fs::path& path, fs::file_type type) { return platform::own_file_type(path) == type; }

std::optional<std::string> mark_content(const fs::path& folder) {
  const fs::path mark = folder / mark_name;
  if (!is_entry_of_type(mark, fs::file_type::regular)) return std::nullopt;
  auto content = platform::read_file_up_to(mark, mark_limit);
  // A read that fails and a read that gives no content both count as no mark.
  if (!content || !*content) return std::nullopt;
  return std::move(**content);
}

}  // namespace

std::expected<bool, IoError> mark_as_this_runs(const fs::path& folder) {
  const auto run = platform::this_run();
  // Without a way to name this run, the folder stays unmarked and false reports that; it is not an
  // error.
  if (!run) return false;
  const std::string content = mark_of(*run);
  // The unique_ptr closes the stream on each early return.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::open_for_writing(folder / mark_name), &std::fclose);
  if (!file) return std::unexpected(IoError::last_os_error());
  if (std::fwrite(content.data(), 1, content.size(), file.get()) != content.size())
    return std::unexpected(IoError::last_os_error());
  // The stream is closed by hand so that a failure when closing is reported; release keeps the
  // deleter from closing it again.
  if (std::fclose(file.release()) != 0) return std::unexpected(IoError::last_os_error());
  return true;
}

std::expected<void, IoError> unmark(const fs::path& folder) {
  const auto run = platform::this_run();
  // Only content equal to exactly this run's mark is removed; a missing mark or another run's mark
  // gives success and leaves the folder untouched.
  if (!run || mark_content(folder) != mark_of(*run)) return {};
  return platform::remove_file(folder / mark_name);
}

bool is_abandoned(const fs::path& folder) {
  if (!is_entry_of_type(folder, fs::file_type::directory)) return false;
  const auto content = mark_content(folder);
  const auto run = content ? run_named_by(*content) : std::nullopt;
  // Both are needed, a readable mark and a run known to have ended; a folder with no mark or an
  // unreadable one stays.
  return run && platform::run_has_ended(*run);
}

void remove_marked(const fs::path& folder) {
  // Listing and removal errors are ignored. The mark is skipped here and goes only with the final
  // removal of the folder.
  if (const auto items = platform::folder_items(folder))
    for (const auto& item : *items)
      if (item.name != mark_name) (void)platform::remove_tree(folder / item.name);
  (void)platform::remove_tree(folder);  // a folder that cannot be removed is left behind, as nothing can be done
}

}  // namespace tempfs::detail
