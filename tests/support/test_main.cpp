// The main of every test executable.
#include <gtest/gtest.h>

#include "core/guarded.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // A broken lock order is a bug: make it fail the test that caused it.
  tesk::core::lock_order::set_strict(true);
  // Suites start threads (pools, loopback servers); a forked child must not inherit them half-way.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
