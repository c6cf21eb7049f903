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

class CRC32STM32_pimpl : public ICrc32 {
 public:
  uint32_t value() const override { return state_; }
  void reset() override { state_ = 0xFFFFFFFFu; }
  void updateWords(const uint32_t* words, size_t count) override {
    for (size_t i = 0; i < count; ++i) updateWord(words[i]);
  }
  void updateWord(uint32_t word) override {
    state_ ^= word;
    for (int i = 0; i < 8; ++i) state_ = (state_ << 4) ^ kNibbles[state_ >> 28];
  }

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
