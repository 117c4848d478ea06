/*
 * Once panic_on_out_of_memory is installed, a failing allocation must end the process with exit
 * code 101 and the panic line on stderr, not by aborting.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <new>

#include "platform/panic.hpp"

namespace {

TEST(PanicDeathTest, AnAllocationThatFailsEndsTheProcessAsAPanicNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer the huge request is reported by the sanitizer itself, so the expected
  // exit would not occur.
  GTEST_SKIP() << "AddressSanitizer reports an allocation this large itself";
#endif
  EXPECT_EXIT(
      {
        platform::panic_on_out_of_memory();
        void* volatile block = ::operator new(std::numeric_limits<std::size_t>::max() / 4);
        (void)block;
      },
      testing::ExitedWithCode(101), "thread 'main' panicked: out of memory\n");
}

}  // namespace
