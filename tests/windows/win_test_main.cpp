// main() of the Windows test programs: the test thread attaches as the
// host's thread would, so it is the main thread of the hand-offs and its
// message-only window carries them and the main-thread timers. Winsock is
// started for the scripted servers and peers of the tests.
#include <winsock2.h>

#include <gtest/gtest.h>

#include "platform/MainThread.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  WSADATA wsa{};
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 2;
  if (!kestrava::AttachMainThread()) return 2;
  const int result = RUN_ALL_TESTS();
  kestrava::DetachMainThread();
  WSACleanup();
  return result;
}
