// Times unpack_client and full_copy for archive_bench.sh and reports the peak resident memory.
//   archive_bench_driver unpack <archive.zip>
//   archive_bench_driver copy <source folder> <client folder>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "backup/backup.hpp"
#include "download/unpack.hpp"
#include "runtime/runtime.hpp"

namespace {

// The archive as the client update holds it: an anonymous temporary file.
std::optional<tempfs::File> load_download(const char* path) {
  auto file = tempfs::anonymous_file();
  std::FILE* in = std::fopen(path, "rb");
  if (!file || !in) return std::nullopt;
  std::vector<std::byte> buffer(1 << 20);
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
    if (!file->write_all(std::span(buffer).first(got))) return std::nullopt;
  std::fclose(in);
  return std::move(*file);
}

long peak_resident_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The result of `work` is released after the clock stops, so removing an unpacked folder is not timed.
template <class Work>
int timed(Work work) {
  const auto start = std::chrono::steady_clock::now();
  const auto result = work();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message().c_str());
    return 1;
  }
  std::printf("seconds %.3f\npeak_rss_kib %ld\n", seconds.count(), peak_resident_kib());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  runtime::Runtime runtime;  // unpacking writes files on its workers
  if (argc == 3 && std::strcmp(argv[1], "unpack") == 0) {
    auto download = load_download(argv[2]);
    if (!download) return 1;
    return timed([&] { return virovudized::unpack_client(*download, runtime); });
  }
  if (argc == 4 && std::strcmp(argv[1], "copy") == 0) {
    const auto nothing_more = [](const std::filesystem::path&) -> std::expected<void, virovudized::LauncherError> { return {}; };
    return timed([&] { return virovudized::full_copy(argv[2], argv[3], nothing_more, runtime); });
  }
  std::fprintf(stderr, "usage: %s unpack <archive> | copy <source> <client>\n", argv[0]);
  return 2;
}
