// Runs a test inside a private network namespace of its own, so that sockets, multicast groups
// and port 5353 are the test's alone and nothing reaches the machine's network. The test process
// forks a child that leaves for new user and network namespaces and runs the same test again
// there (re-executing this program with a filter naming the test); the child brings up its
// loopback interface with multicast and a route for 224.0.0.0/4. Where namespaces are not
// allowed the test is reported skipped, with the reason.
//
//   TEST(Suite, Name) {
//     QUAYSET_IN_PRIVATE_NETWORK();
//     ... runs in the child only ...
//   }
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace Pelorvane::Discovery::testing {

struct PrivateNetworkEntry {
  enum Kind { kInside, kDone, kSkip } kind = kDone;
  std::string reason;
};

// True in the child that runs a test in its private network.
bool insidePrivateNetwork();

// In the test process: runs the current test in the child and returns kDone (a failed child
// fails the test) or kSkip. In the child: sets up the loopback interface and returns kInside
// (kDone after a failure).
PrivateNetworkEntry enterPrivateNetwork();

}  // namespace Pelorvane::Discovery::testing

#define QUAYSET_IN_PRIVATE_NETWORK()                                                     \
  do {                                                                                   \
    const auto quaysetEntry = ::Pelorvane::Discovery::testing::enterPrivateNetwork();    \
    if (quaysetEntry.kind == ::Pelorvane::Discovery::testing::PrivateNetworkEntry::kSkip) \
      GTEST_SKIP() << quaysetEntry.reason;                                               \
    if (quaysetEntry.kind == ::Pelorvane::Discovery::testing::PrivateNetworkEntry::kDone) \
      return;                                                                            \
  } while (false)
