// The cost of a log line the overall level limit drops, against one that is written.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "log/log.hpp"

namespace {

void DroppedInfoLine(benchmark::State& state) {
  int value = 0;
  for (auto _ : state) {
    LOG_INFO("virovudized::launch", "Logged in as {}", ++value);
    benchmark::ClobberMemory();  // reload the limit each time, as a real call site does
  }
}
BENCHMARK(DroppedInfoLine);

void WrittenErrorLine(benchmark::State& state) {
  int value = 0;
  for (auto _ : state) {
    LOG_ERROR("virovudized::launch", "Login failed for {}", ++value);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(WrittenErrorLine);

}  // namespace

// The logger is installed with the filter "error"; standard error (so also the written lines)
// goes to /dev/null while the benchmarks run, their results to standard output.
int main(int argc, char** argv) {
  ::setenv("VIROVUDIZED_LOG", "error", 1);
  ::setenv("VIROVUDIZED_LOG_STYLE", "never", 1);
  ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
  logging::init_from_environment();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
