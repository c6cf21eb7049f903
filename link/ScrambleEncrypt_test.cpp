/*
 * Checks the scramblers of types 3 to 6 through properties and not through known output: two
 * ciphers in step restore the data, a seek matches a continuous run, and a reset repeats the
 * stream. The parameter's `head` tells how many leading bytes of each buffer stay readable and use
 * no key.
 */
#include "link/ScrambleEncrypt.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
Bytes randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(gen());
  return out;
}

// Types 3 to 6, type 3 told to scramble every buffer; type 3 leaves the first two bytes of
// every buffer readable.
struct Case {
  int type;
  uint64_t head;
};

class Scramblers : public ::testing::TestWithParam<Case> {
 protected:
  std::unique_ptr<BaseEncrypt> make() {
    auto cipher = createEncrypt(GetParam().type, 1);
    EXPECT_EQ(cipher->type(), GetParam().type);
    EXPECT_TRUE(cipher->isActive());
    return cipher;
  }

  static void run(BaseEncrypt& cipher, Bytes& bytes, bool encrypt) {
    PeloBuf_s buf{bytes.size(), bytes.size(), 0, bytes.data()};
    EXPECT_EQ(encrypt ? cipher.encrypt(buf) : cipher.decrypt(buf), 0);
  }
};

TEST_P(Scramblers, RoundTripAcrossBuffersOfAnySize) {
  const uint64_t head = GetParam().head;
  const Bytes plain = randomBytes(3000, 1);
  auto sender = make();
  auto receiver = make();
  size_t pos = 0;
  // Runs through uneven sizes, 1, 4, 13, 40, 121, 364, 392 and so on, so that buffer borders fall
  // at many places of the key stream. Sender and receiver stay in step because both process the
  // same pieces.
  for (size_t size = 1; pos < plain.size(); size = size * 3 % 701 + 1) {
    const size_t n = std::min(size, plain.size() - pos);
    Bytes piece(plain.begin() + pos, plain.begin() + pos + n);
    run(*sender, piece, true);
    // A piece no longer than the head has nothing scrambled and would rightly equal the plain
    // bytes.
    if (n > head) {
      EXPECT_NE(piece, Bytes(plain.begin() + pos, plain.begin() + pos + n)) << pos;
    }
    for (uint64_t i = 0; i < std::min<uint64_t>(head, n); ++i) EXPECT_EQ(piece[i], plain[pos + i]);
    run(*receiver, piece, false);
    ASSERT_EQ(piece, Bytes(plain.begin() + pos, plain.begin() + pos + n)) << "at " << pos;
    pos += n;
  }
}

TEST_P(Scramblers, SeekGivesTheStreamOfReadingUpToThePosition) {
  const uint64_t head = GetParam().head;
  const Bytes plain = randomBytes(2 * 2100, 2);
  Bytes whole = plain;
  auto reference = make();
  run(*reference, whole, true);

  // The reference cipher itself is reused: a seek starts over wherever the stream stood.
  auto fresh = make();
  for (uint64_t n :
       {0, 1, 12, 13, 27, 28, 31, 32, 38, 39, 54, 55, 169, 170, 564, 565, 1000, 2047, 4000}) {
    for (BaseEncrypt* cipher : {fresh.get(), reference.get()}) {
      // The seek counts key bytes, not buffer bytes. For type 3 and n = 12, two filler bytes fill
      // the readable head, and the data then go on from plain[14], the byte that took key byte 12
      // in the reference run.
      Bytes tail(plain.begin(), plain.begin() + head);
      tail.insert(tail.end(), plain.begin() + head + n, plain.end());
      cipher->seek(n);
      run(*cipher, tail, true);
      ASSERT_TRUE(std::equal(tail.begin() + head, tail.end(), whole.begin() + head + n))
          << "seek " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Types, Scramblers,
                         ::testing::Values(Case{3, 2}, Case{4, 0}, Case{5, 0}, Case{6, 0}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

TEST(Scramblers, ResetStartsTheKeyStreamAgain) {
  for (int type : {3, 4, 5, 6}) {
    auto cipher = createEncrypt(type, 1);
    Bytes first = randomBytes(100, 3);
    Bytes second = first;
    for (Bytes* b : {&first, &second}) {
      PeloBuf_s buf{b->size(), b->size(), 0, b->data()};
      cipher->encrypt(buf);
      // Without this the second buffer would continue with key byte 100 and come out different.
      cipher->reset();
    }
    EXPECT_EQ(first, second) << "type " << type;
  }
}

}  // namespace
}  // namespace Pelorvane
