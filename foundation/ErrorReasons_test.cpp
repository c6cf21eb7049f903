#include "foundation/ErrorReasons.h"

#include <gtest/gtest.h>

namespace Pelorvane {
namespace {

TEST(ErrorReasons, AFailedLineGivesItsMeaningAndCodeAndOthersNothing) {
  struct Case {
    int32_t code;
    const char* line;
  } cases[] = {
      {-2990, "A command timed out after all its retries (-2990)"},
      {-4495,
       "This device can only be configured when the local KDF/Y4R is in Receive-All mode.  Please "
       "switch the local device to Receive-All mode and try again. (-4495)"},
      {-2, "Error -2"},  // means one thing to a port and another to a database
      {-31337, "Error -31337"},
      {0, ""},
      {11, ""},  // positive codes colour progress lines; they are no failures
  };
  for (const Case& c : cases) EXPECT_EQ(errorReasonLine(c.code), c.line) << c.code;
  EXPECT_EQ(errorReasonText(-2987), "the stream closed while a command waited for its reply");
}

}  // namespace
}  // namespace Pelorvane
