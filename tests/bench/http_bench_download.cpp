// Streams one download to a file the way the client update does, then prints the peak resident
// memory in KiB (VmHWM) on standard output.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "http/client.hpp"
#include "runtime/runtime.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: http_bench_download URL FILE\n";
    return 2;
  }
  runtime::Runtime runtime;
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  auto stream = http::open(http::Request::get(argv[1]));
  if (!stream) {
    std::cerr << stream.error().message() << "\n";
    return 1;
  }
  while (true) {
    auto chunk = stream->next_chunk();
    if (!chunk) {
      std::cerr << chunk.error().message() << "\n";
      return 1;
    }
    if (!*chunk) break;
    if (std::fwrite((*chunk)->data(), 1, (*chunk)->size(), out) != (*chunk)->size()) return 1;
  }
  if (std::fclose(out) != 0) return 1;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) std::cout << std::stol(line.substr(6)) << "\n";
  }
}
