// One seal and one open of a typical login text; the peak resident size shows what a derivation costs.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "pwbox/box.hpp"

namespace {

const pwbox::Bytes kPlaintext(300, 'x');  // about the size of a sealed login

double peak_resident_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

const double kPeakAtStart = peak_resident_mib();

void BM_Seal(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(pwbox::seal(kPlaintext, "correct horse"));
  state.counters["peak_rss_growth_MiB"] = peak_resident_mib() - kPeakAtStart;
}
BENCHMARK(BM_Seal)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
  const pwbox::Box box = *pwbox::seal(kPlaintext, "correct horse");
  for (auto _ : state) benchmark::DoNotOptimize(pwbox::open(box, "correct horse"));
  state.counters["peak_rss_growth_MiB"] = peak_resident_mib() - kPeakAtStart;
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
