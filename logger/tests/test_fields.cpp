#include <gtest/gtest.h>

#include "logger/LoggerCore.h"

TEST(SplitFields, Placeholder) {
  hx::NmeaFields f;
  hx::SplitFields("$GPGLL,1,2*00", f);
  EXPECT_EQ(f[2], "2");
}
