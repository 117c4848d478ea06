#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

#include "platform/system.hpp"

namespace {

// Narrows the test thread to some of its processors and puts the old mask back afterwards.
class NarrowedAffinity {
 public:
  NarrowedAffinity() { EXPECT_EQ(::sched_getaffinity(0, sizeof(old_), &old_), 0); }
  ~NarrowedAffinity() { EXPECT_EQ(::sched_setaffinity(0, sizeof(old_), &old_), 0); }

  std::vector<std::size_t> allowed() const {
    std::vector<std::size_t> processors;
    for (std::size_t cpu = 0; cpu < std::size_t{CPU_SETSIZE}; ++cpu)
      if (CPU_ISSET(cpu, &old_)) processors.push_back(cpu);
    return processors;
  }
  void allow_only(const std::vector<std::size_t>& processors) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (std::size_t cpu : processors) CPU_SET(cpu, &mask);
    ASSERT_EQ(::sched_setaffinity(0, sizeof(mask), &mask), 0);
  }

 private:
  cpu_set_t old_{};
};

TEST(ProcessorCount, FollowsTheProcessorsTheProcessMayRunOn) {
  NarrowedAffinity affinity;
  const std::vector<std::size_t> allowed = affinity.allowed();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(platform::processor_count(), allowed.size());
  // The last processors rather than the first, as a container's set need not start at 0.
  for (std::size_t count : {std::size_t{1}, std::size_t{2}}) {
    if (count > allowed.size()) break;
    affinity.allow_only(std::vector<std::size_t>(allowed.end() - static_cast<std::ptrdiff_t>(count), allowed.end()));
    EXPECT_EQ(platform::processor_count(), count);
  }
}

}  // namespace
