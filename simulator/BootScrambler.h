// The key-stream scrambler a bootloader applies to its codec traffic (cipher type 3): every byte
// from the third on (identifier and length stay readable), with a key stream that runs on from
// one message to the next until it is reset. The same operation enciphers and deciphers; each
// direction keeps a scrambler of its own. Written from the cipher's description, apart from the
// program's ciphers; the constants are handed in by the test. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelorvane::Simulator {

struct ScramblerKey {
  std::vector<uint8_t> table;
  uint8_t step1 = 0;
  uint8_t step2 = 0;
};

class BootScrambler {
 public:
  static constexpr uint8_t kCipherType = 3;

  explicit BootScrambler(ScramblerKey key) : key_(std::move(key)) {}
  void reset();
  void apply(std::vector<uint8_t>& message);

 private:
  ScramblerKey key_;
  size_t index_ = 0;
  uint8_t a_ = 0;
  uint8_t b_ = 0;
};

}  // namespace Pelorvane::Simulator
