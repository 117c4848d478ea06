#include "download/unpack.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "log/log.hpp"
#include "platform/file.hpp"
#include "platform/file_names.hpp"
#include "platform/file_system.hpp"
#include "platform/signals.hpp"
#include "platform/text.hpp"
#include "runtime/handoff.hpp"
#include "runtime/runtime.hpp"
#include "zip/zip.hpp"

namespace virovudized {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t write_buffer_size = 128 * 1024;
// Memory of the files in flight together (their write buffers and readers); one file always fits.
constexpr std::size_t in_flight_memory = 8 * 1024 * 1024;

class DownloadSource final : public zip::Source {
 public:
  explicit DownloadSource(tempfs::File& file) : file_(file) {}
  std::expected<std::size_t, platform::IoError> read_at(std::uint64_t offset, std::span<std::byte> buffer) override {
    return file_.read_at(offset, buffer);
  }
  std::expected<std::uint64_t, platform::IoError> size() override { return file_.size(); }

 private:
  tempfs::File& file_;
};

bool starts_with_drive(std::string_view name) {
  const auto letter = static_cast<unsigned char>(name.empty() ? 0 : name[0]);
  return name.size() >= 2 && ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z') && name[1] == ':';
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The components of an entry name, with "/" and "\\" both as separators; empty ones left out.
std::vector<std::string_view> components_of(std::string_view name) {
  std::vector<std::string_view> components;
  while (!name.empty()) {
    std::size_t end = 0;
    while (end < name.size() && !is_separator(name[end])) ++end;
    if (end > 0) components.push_back(name.substr(0, end));
    name.remove_prefix(end < name.size() ? end + 1 : end);
  }
  return components;
}

// The entry name as a "/"-separated path inside the unpacked folder, without "." and ".."
// components; none when it could lead out of it (a NUL, a drive, a share or a root, or ".." above
// the start).
std::optional<std::string> enclosed_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos || starts_with_drive(name)) return std::nullopt;
  if (!name.empty() && is_separator(name[0])) return std::nullopt;
  std::vector<std::string_view> kept;
  for (const std::string_view component : components_of(name)) {
    if (component == ".") continue;
    if (component != "..") {
      kept.push_back(component);
    } else if (kept.empty()) {
      return std::nullopt;
    } else {
      kept.pop_back();
    }
  }
  std::string enclosed;
  for (auto component : kept) enclosed.append(enclosed.empty() ? "" : "/").append(component);
  return enclosed;
}

// Whether the running system can hold every component of every entry name; checked before anything
// is written, so that no entry reaches a device or a stream, nor folds onto another name.
bool system_holds_every_name(const zip::Archive& archive) {
  for (std::size_t index = 0; index < archive.size(); ++index)
    for (const std::string_view component : components_of(archive.entry(index).name))
      if (component != "." && component != ".." && !platform::system_can_hold(component)) return false;
  return true;
}

// Whether the entries up to the first unsafe name can be written in any order: no file is written
// twice and no file stands where another entry needs a folder. Names are compared as the system's
// file names are, letter case folded where it folds them, and by their hashes: a collision only
// costs the parallel writing.
bool written_in_any_order(const zip::Archive& archive) {
  const std::hash<std::string_view> hash;
  std::vector<std::size_t> files;
  std::vector<std::size_t> folders;
  for (std::size_t index = 0; index < archive.size(); ++index) {
    const auto name = enclosed_name(archive.entry(index).name);
    if (!name) break;
    const std::string key = platform::case_folded_name(*name);
    for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
      folders.push_back(hash(std::string_view(key).substr(0, slash)));
    (archive.entry(index).is_folder() ? folders : files).push_back(hash(key));
  }
  std::sort(files.begin(), files.end());
  if (std::adjacent_find(files.begin(), files.end()) != files.end()) return false;
  std::sort(folders.begin(), folders.end());
  return std::none_of(files.begin(), files.end(),
                      [&](std::size_t file) { return std::binary_search(folders.begin(), folders.end(), file); });
}

LauncherError zip_io_error(const platform::IoError& error) { return LauncherError::ZipErr{zip::Error::from_io(error)}; }
LauncherError zip_last_io_error() { return zip_io_error(platform::IoError::last_os_error()); }

// Reads until `buffer` is full or the content ends, so that files are written in large blocks.
std::expected<std::size_t, LauncherError> fill(zip::EntryReader& content, std::span<std::byte> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    auto got = content.read(buffer.subspan(filled));
    if (!got) return std::unexpected(LauncherError::ZipErr{got.error()});
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
}

// Small files go to a worker a batch at a time, so that handing them over costs little beside
// writing them; a batch ends at this many files or bytes.
constexpr std::size_t batch_files = 32;
constexpr std::uint64_t batch_bytes = 1024 * 1024;

struct FileToWrite {
  std::size_t index;
  zip::EntryReader content;
  fs::path destination;
};

// Consecutive entries written one after the other on a worker, through one write buffer.
struct Batch {
  std::vector<FileToWrite> files;
  std::uint64_t bytes = 0;
  std::size_t memory = write_buffer_size;  // the buffer and the largest reader, which are read one at a time
};

// A batch being written on a worker, and the state the main thread keeps for it.
struct Slot {
  std::unique_ptr<std::byte[]> buffer;  // made when the slot is first used
  std::size_t memory = 0;
  bool busy = false;
};

// A batch's outcome: its first failure, if any, with the entry it came from.
struct Written {
  std::size_t slot;
  std::size_t index;
  std::expected<void, LauncherError> result;
};

// Unpacks the entries in central-directory order on the main thread: it checks each entry,
// creates its folders (each once) and hands its file to a worker in a batch, with a bounded number
// of batches and of their memory in flight. The failure reported is the earliest entry's, as
// unpacking one entry after the other would report; files of later entries stop being written once
// it is known.
class Unpacker {
 public:
  // Entries written `in_any_order` go out in batches to `workers`, several at once; others one after
  // the other, each once the one before is written.
  Unpacker(const zip::Archive& archive, const fs::path& folder, bool in_any_order, runtime::Runtime& workers)
      : archive_(archive),
        folder_(folder),
        in_any_order_(in_any_order),
        workers_(workers),
        // Twice the workers, so that a worker finds the next batch queued while the main thread collects.
        slots_(in_any_order ? 2 * workers.worker_count() : 1),
        written_(slots_.size()) {}
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // The workers write into the slots' buffers and the folder: none is left in flight, whatever way
  // the unpacking ends (an exception included).
  ~Unpacker() {
    first_failure_.store(0);
    while (in_flight_ > 0) collect_one();
  }

  std::expected<void, LauncherError> unpack() {
    for (std::size_t index = 0; index < archive_.size() && index < first_failure_.load(); ++index)
      if (auto started = start(index); !started) fail(index, std::move(started.error()));
    if (!pending_.files.empty()) hand_over();
    while (in_flight_ > 0) collect_one();
    if (failure_) return std::unexpected(std::move(*failure_));
    return {};
  }

 private:
  std::expected<void, LauncherError> start(std::size_t index) {
    auto content = archive_.open_entry(index);
    if (!content) return std::unexpected(LauncherError::ZipErr{content.error()});
    const auto name = enclosed_name(archive_.entry(index).name);
    if (!name) return std::unexpected(LauncherError::ZipErr{zip::Error::invalid("entry name leaves the folder")});
    const fs::path destination = folder_ / platform::path_from_utf8(*name);
    if (!in_any_order_)
      while (in_flight_ > 0) collect_one();
    if (first_failure_.load() < index) return {};
    if (archive_.entry(index).is_folder()) return create_folders(destination);
    if (auto parent = create_folders(destination.parent_path()); !parent) return parent;
    add_to_batch(index, std::move(*content), destination);
    return {};
  }

  std::expected<void, LauncherError> create_folders(const fs::path& folder) {
    if (folder == folder_ || created_.contains(folder.native())) return {};
    const platform::WritingInRemovableFolders writing;
    if (auto made = platform::create_folders(folder); !made) return std::unexpected(zip_io_error(made.error()));
    for (fs::path made = folder; made != folder_ && created_.insert(made.native()).second;) made = made.parent_path();
    return {};
  }

  void add_to_batch(std::size_t index, zip::EntryReader content, fs::path destination) {
    const zip::Entry& entry = archive_.entry(index);
    const std::size_t memory = write_buffer_size + zip::reader_memory(entry);
    if (!pending_.files.empty() && pending_.bytes + entry.uncompressed_size > batch_bytes) hand_over();
    pending_.files.push_back({index, std::move(content), std::move(destination)});
    pending_.bytes += entry.uncompressed_size;
    pending_.memory = std::max(pending_.memory, memory);
    if (!in_any_order_ || pending_.files.size() == batch_files || pending_.bytes >= batch_bytes) hand_over();
  }

  // Hands the pending batch to a worker once a slot and memory for it are free.
  void hand_over() {
    while (in_flight_ > 0 && (in_flight_ == slots_.size() || memory_in_flight_ + pending_.memory > in_flight_memory)) collect_one();
    Batch batch = std::exchange(pending_, Batch{});
    if (first_failure_.load() < batch.files.front().index) return;
    const auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.busy; });
    const auto slot = static_cast<std::size_t>(free - slots_.begin());
    Slot& taken = *free;
    if (!taken.buffer) taken.buffer = std::make_unique_for_overwrite<std::byte[]>(write_buffer_size);
    const std::span<std::byte> buffer(taken.buffer.get(), write_buffer_size);
    const std::size_t memory = batch.memory;
    workers_.start([this, slot, buffer, files = std::move(batch.files)]() mutable noexcept {
      Written written{slot, 0, {}};
      for (auto& file : files) {
        auto result = write_file(file.index, std::move(file.content), file.destination, buffer);
        // A file cut short by the end of the program is not handed on as written.
        if (platform::end_requested()) return;
        if (!result) {
          written = Written{slot, file.index, std::move(result)};
          break;
        }
      }
      // The readers are gone before the result is handed back, after which the archive may be too.
      files.clear();
      written_.push(std::move(written));
    });
    // Counted once started: a job that could not be started holds nothing.
    taken.busy = true;
    taken.memory = memory;
    memory_in_flight_ += memory;
    ++in_flight_;
  }

  // On a worker.
  std::expected<void, LauncherError> write_file(std::size_t index, zip::EntryReader content, const fs::path& destination,
                                                std::span<std::byte> buffer) {
    const platform::WritingInRemovableFolders writing;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::open_for_writing(destination), &std::fclose);
    if (!file) return std::unexpected(zip_last_io_error());
    std::setvbuf(file.get(), nullptr, _IONBF, 0);  // writes are already in large blocks
    for (;;) {
      if (first_failure_.load() < index) return {};  // an earlier entry's failure is the one reported
      if (platform::end_requested()) return {};  // the file is closed, so that the folder can go
      auto filled = fill(content, buffer);
      if (!filled) return std::unexpected(filled.error());
      if (*filled == 0) break;
      if (std::fwrite(buffer.data(), 1, *filled, file.get()) != *filled) return std::unexpected(zip_last_io_error());
    }
    if (std::fclose(file.release()) != 0) return std::unexpected(zip_last_io_error());
    return {};
  }

  void collect_one() {
    Written written = *written_.pop();  // a batch in flight always hands its result back
    Slot& slot = slots_[written.slot];
    slot.busy = false;
    memory_in_flight_ -= slot.memory;
    --in_flight_;
    if (!written.result) fail(written.index, std::move(written.result.error()));
  }

  void fail(std::size_t index, LauncherError error) {
    if (index >= first_failure_.load()) return;
    failure_ = std::move(error);
    first_failure_.store(index);
  }

  const zip::Archive& archive_;
  const fs::path& folder_;
  const bool in_any_order_;
  runtime::Runtime& workers_;
  Batch pending_;
  std::vector<Slot> slots_;
  runtime::Handoff<Written> written_;
  std::size_t in_flight_ = 0;
  std::size_t memory_in_flight_ = 0;
  std::unordered_set<fs::path::string_type> created_;
  std::optional<LauncherError> failure_;
  // The entry of `failure_`; written by the main thread, read by the workers to stop early.
  std::atomic<std::size_t> first_failure_{std::numeric_limits<std::size_t>::max()};
};

}  // namespace

std::expected<tempfs::Folder, LauncherError> unpack_client(tempfs::File& download, runtime::Runtime& workers) {
  if (auto rewound = download.rewind(); !rewound) return std::unexpected(LauncherError::FileErr{rewound.error()});
  LOG_INFO("virovudized::download", "Unpacking client");
  DownloadSource source(download);
  auto archive = zip::Archive::open(source);
  if (!archive) return std::unexpected(LauncherError::ZipErr{archive.error()});
  if (!system_holds_every_name(*archive))
    return std::unexpected(LauncherError::ZipErr{zip::Error::invalid("entry name the system cannot hold")});
  auto folder = tempfs::new_folder();
  if (!folder) return std::unexpected(LauncherError::FileErr{folder.error()});
  Unpacker unpacker(*archive, folder->path(), written_in_any_order(*archive), workers);
  // On failure, releasing the folder removes what was written.
  if (auto unpacked = unpacker.unpack(); !unpacked) return std::unexpected(unpacked.error());
  return std::move(*folder);
}

}  // namespace virovudized
