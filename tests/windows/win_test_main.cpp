// main() of the Windows test programs: the test thread attaches as the
// host's thread would, so it is the main thread of the hand-offs and its
// message-only window carries them and the main-thread timers.
#include <gtest/gtest.h>

#include "platform/main_thread.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!kestrava::AttachMainThread()) return 2;
  const int result = RUN_ALL_TESTS();
  kestrava::DetachMainThread();
  return result;
}
