// A failed allocation ends the process with one line and the status of the
// phase it happened in.
#include "command/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <new>

#include "support/case_name.h"
#include "transport/acceptance.h"

namespace {

// Not in a sanitizer build, where it could never run: AddressSanitizer reports
// an impossible allocation itself.
#if !defined(__SANITIZE_ADDRESS__)

struct PhaseCase {
  const char* name;
  bool deliveryUnderWay;
  int status;
};

class OutOfMemory : public testing::TestWithParam<PhaseCase> {};

// More than the C library grants on any platform (an object larger than
// PTRDIFF_MAX bytes), 64-bit or 32-bit: the allocation fails at once.  Read
// through a volatile so that the compiler does not warn of the size it sees.
void allocateTooMuch() {
  volatile std::size_t size = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) + 1;
  void* block = ::operator new(size);
  ::operator delete(block);
}

TEST_P(OutOfMemory, EndsWithOneLineAndThePhasesStatus) {
  const PhaseCase& c = GetParam();
  EXPECT_EXIT(
      {
        command::exitOnOutOfMemory(2);
        if (c.deliveryUnderWay) command::markDeliveryUnderWay();
        allocateTooMuch();
      },
      testing::ExitedWithCode(c.status), "^pelkor: out of memory\n$");
}

INSTANTIATE_TEST_SUITE_P(Phases, OutOfMemory,
                         testing::Values(PhaseCase{"BeforeSending", false, 2},
                                         PhaseCase{"DeliveryUnderWay", true, 4}),
                         testsupport::CaseName());

// Once a 2xx status line is read the server has the notification: running out
// of memory after that ends the run as the delivery it is, with status 0 and
// the confirmation --verbose asks for, never a failure that would have it sent again.
TEST(OutOfMemoryOnceAccepted, EndsAsADelivery) {
  EXPECT_EXIT(
      {
        command::exitOnOutOfMemory(2);
        command::markDeliveryUnderWay(2);
        transport::noteAccepted();
        allocateTooMuch();
      },
      testing::ExitedWithCode(0), "^notification sent\n$");
}
#endif  // !defined(__SANITIZE_ADDRESS__)

}  // namespace
