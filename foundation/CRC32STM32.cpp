#include "foundation/CRC32STM32.h"

#include <array>

namespace Pelorvane {
namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;

// CRC remainder of each 4-bit value, most significant bit first.
constexpr std::array<uint32_t, 16> makeNibbleTable() {
  std::array<uint32_t, 16> t{};
  for (uint32_t n = 0; n < 16; ++n) {
    uint32_t c = n << 28;
    for (int bit = 0; bit < 4; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : c << 1;
    t[n] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 16> kNibbles = makeNibbleTable();
static_assert(kNibbles[1] == kPolynomial);

// A word step shifts all 32 bits of the state out, which is linear, so it splits into the
// contributions of the state's four bytes: slice k holds the result for a byte at bits 8k..8k+7,
// built from the nibble table. Four look-ups in place of eight dependent nibble steps.
using Slices = std::array<std::array<uint32_t, 256>, 4>;
constexpr Slices makeSlices() {
  Slices t{};
  for (uint32_t k = 0; k < 4; ++k) {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t c = b << (8 * k);
      for (int i = 0; i < 8; ++i) c = (c << 4) ^ kNibbles[c >> 28];
      t[k][b] = c;
    }
  }
  return t;
}
constexpr Slices kSlices = makeSlices();

constexpr uint32_t wordStep(uint32_t state, uint32_t word) {
  const uint32_t s = state ^ word;
  return kSlices[3][s >> 24] ^ kSlices[2][(s >> 16) & 0xFF] ^ kSlices[1][(s >> 8) & 0xFF] ^
         kSlices[0][s & 0xFF];
}
static_assert(wordStep(0xFFFFFFFFu, 0x12345678u) == 0xDF8A8A2Bu);

class CRC32STM32_pimpl : public ICrc32 {
 public:
  uint32_t value() const override { return state_; }
  void reset() override { state_ = 0xFFFFFFFFu; }
  void updateWords(const uint32_t* words, size_t count) override {
    uint32_t state = state_;
    for (size_t i = 0; i < count; ++i) state = wordStep(state, words[i]);
    state_ = state;
  }
  void updateWord(uint32_t word) override { state_ = wordStep(state_, word); }

 private:
  uint32_t state_ = 0xFFFFFFFFu;
};

}  // namespace

CRC32STM32::CRC32STM32() : impl_(std::make_unique<CRC32STM32_pimpl>()) { impl_->reset(); }

CRC32STM32::~CRC32STM32() = default;

void CRC32STM32::reset() { impl_->reset(); }

uint32_t CRC32STM32::value() const { return impl_->value(); }

void CRC32STM32::updateWord(uint32_t word) { impl_->updateWord(word); }

void CRC32STM32::updateBuffer(const PeloBuf_s& buffer) {
  for (uint64_t i = 0; buffer.data != nullptr && i < buffer.length; ++i) {
    impl_->updateWord(buffer.data[i]);
  }
}

uint32_t crc32Stm32Of(const uint32_t* words, size_t count) {
  CRC32STM32_pimpl crc;
  if (words != nullptr) crc.updateWords(words, count);
  return crc.value();
}

}  // namespace Pelorvane
