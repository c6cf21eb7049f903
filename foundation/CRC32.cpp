#include "foundation/CRC32.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Pelorvane {
namespace {

constexpr size_t kSlices = 16;
using Table = std::array<std::array<uint32_t, 256>, kSlices>;

// tables[0] is the byte table; tables[k] advances a byte through k further zero bytes, so
// sixteen bytes can be folded in one step with independent lookups (slicing by sixteen).
constexpr Table makeTables() {
  Table t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (size_t k = 1; k < kSlices; ++k) {
    for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

constexpr Table kTables = makeTables();
static_assert(kTables[0][1] == 0x77073096u);

uint32_t load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t fold4(uint32_t word, size_t table) {
  return kTables[table + 3][word & 0xFF] ^ kTables[table + 2][(word >> 8) & 0xFF] ^
         kTables[table + 1][(word >> 16) & 0xFF] ^ kTables[table][word >> 24];
}

uint32_t feedTables(uint32_t state, const uint8_t* p, uint64_t n) {
  for (; n >= kSlices; n -= kSlices, p += kSlices) {
    state = fold4(state ^ load32(p), 12) ^ fold4(load32(p + 4), 8) ^ fold4(load32(p + 8), 4) ^
            fold4(load32(p + 12), 0);
  }
  for (; n > 0; --n, ++p) state = (state >> 8) ^ kTables[0][(state ^ *p) & 0xFF];
  return state;
}

#if defined(__x86_64__)
// Carry-less multiply folding (the reflected-domain method of Intel's white paper on CRC with
// PCLMULQDQ): four 16-byte lanes are folded 64 bytes at a time, then into one lane, then reduced
// to 32 bits by Barrett reduction. Takes n >= 64, a multiple of 16.
#define QUAYSET_CLMUL __attribute__((target("pclmul,sse4.1")))

QUAYSET_CLMUL __m128i load(const uint8_t* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x times the two fold constants in k, added to the next lane.
QUAYSET_CLMUL __m128i fold(__m128i x, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

QUAYSET_CLMUL uint32_t feedClmul(uint32_t state, const uint8_t* p, uint64_t n) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);

  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; n -= 64, p += 64) {
    x1 = fold(x1, k1k2, load(p));
    x2 = fold(x2, k1k2, load(p + 16));
    x3 = fold(x3, k1k2, load(p + 32));
    x4 = fold(x4, k1k2, load(p + 48));
  }
  x1 = fold(x1, k3k4, x2);
  x1 = fold(x1, k3k4, x3);
  x1 = fold(x1, k3k4, x4);
  for (; n >= 16; n -= 16, p += 16) x1 = fold(x1, k3k4, load(p));

  // 128 to 64 bits.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5k0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  // Barrett reduction to 32 bits.
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), poly, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool hasClmul() {
  static const bool supported =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return supported;
}
#endif

uint32_t feed(uint32_t state, const uint8_t* p, uint64_t n) {
#if defined(__x86_64__)
  if (n >= 64 && hasClmul()) {
    const uint64_t bulk = n & ~uint64_t{15};
    state = feedClmul(state, p, bulk);
    p += bulk;
    n -= bulk;
  }
#endif
  return feedTables(state, p, n);
}

}  // namespace

void CRC32::updateByte(uint8_t byte) {
  state_ = (state_ >> 8) ^ kTables[0][(state_ ^ byte) & 0xFF];
}

uint32_t CRC32::update(const PeloBuf_s& buffer) {
  if (buffer.data != nullptr) state_ = feed(state_, buffer.data, buffer.length);
  return value();
}

}  // namespace Pelorvane
