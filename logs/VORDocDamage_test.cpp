// Damaged logs: whatever is intact loads, the rest shows as raw or damaged elements, and nothing
// crashes (the suite runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/DesktopErr.h"
#include "logs/VORDoc.h"
#include "logs/testing/CapturingLogger.h"
#include "logs/testing/TempFolder.h"
#include "logs/testing/VorBytes.h"

namespace Pelorvane {
namespace vor_doc_damage_test {

using namespace Pelorvane::testing;

constexpr uint64_t kT0 = 0x01DC6B0000000000ULL;

// A log of every kind of message, with the file offset at which each message ends.
struct Reference {
  Bytes bytes;
  std::vector<size_t> messageEnds;
};

Reference makeReference() {
  VorBuilder b;
  Reference r;
  auto message = [&](auto add) {
    add();
    r.messageEnds.push_back(b.bytes().size());
  };
  b.timeUtc(kT0).version();
  message([&] { b.data(envelope(ruv93(130306, 5, 100, {1, 0x1B, 0x10, 4, 5, 6, 7, 8}))); });
  b.timeUtc(kT0 + 10000);
  message([&] { b.data(sentence('$', "GPGGA,123519,4807.038,N")); });
  message([&] { b.data("12:00:00.000 R 09F80123 01 02 03 04 05 06 07 08\r\n"); });
  message([&] { b.tag(7, ruv93(127250, 6, 200, {9, 9})); });
  b.tag(5, {0});
  message([&] { b.data(envelope(ruv93(130306, 5, 300, {1, 2}))); });
  message([&] { b.data(sentence('!', "AIVDM,1,1,,A,15M67F")); });
  r.bytes = b.bytes();
  return r;
}

bool isGoodMessage(const VORElementView& e) {
  return (e.variant.primary == kVariantN2k || e.variant.primary == kVariantSentence) &&
         e.variant.status == kVariantGood;
}

class VORDocDamageTest : public ::testing::Test {
 protected:
  // Loads the bytes; returns the good messages, or -1 when the load failed.
  int goodMessages(const Bytes& bytes, int* otherElements = nullptr) {
    const auto path = VorBuilder().raw(bytes).save(dir_.path() / "damaged.vor");
    try {
      doc_.load(path.string());
    } catch (const DesktopErr&) {
      return -1;
    }
    int good = 0, other = 0;
    for (auto it = doc_.begin(); it != doc_.end(); ++it) {
      const VORElementView e = it.getElement();
      (isGoodMessage(e) ? good : other)++;
    }
    if (otherElements != nullptr) *otherElements = other;
    return good;
  }

  // How often each of the frames came back whole.
  std::vector<size_t> intactFrames(const Bytes& bytes, const std::vector<Bytes>& frames) {
    const auto path = VorBuilder().raw(bytes).save(dir_.path() / "capture.vor");
    VORDoc doc;
    doc.load(path.string());
    std::vector<size_t> found(frames.size(), 0);
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      const VORElementView e = it.getElement();
      if (e.variant.primary != kVariantN2k) continue;
      const Bytes got(e.data, e.data + e.length);
      const auto match = std::find(frames.begin(), frames.end(), got);
      if (match != frames.end()) ++found[static_cast<size_t>(match - frames.begin())];
    }
    return found;
  }

  TempFolder dir_;
  VORDoc doc_;
  const Reference reference_ = makeReference();
};

TEST_F(VORDocDamageTest, NamedDamage) {
  const Bytes& ref = reference_.bytes;
  const auto& ends = reference_.messageEnds;
  auto cut = [&](size_t at) { return Bytes(ref.begin(), ref.begin() + at); };
  auto insert = [&](size_t at, const Bytes& extra) {
    Bytes out = ref;
    out.insert(out.begin() + at, extra.begin(), extra.end());
    return out;
  };
  const struct {
    const char* name;
    Bytes bytes;
    int good;
    bool damageShows;  // raw or damaged elements stand for what was lost
  } cases[] = {
      {"intact", ref, 6, true /* the version tag */},
      {"cut inside the first frame", cut(ends[0] - 3), 0, true},
      {"cut inside a time tag", cut(ends[0] + 6), 1, true},
      {"cut inside a sentence", cut(ends[1] - 5), 1, true},
      {"cut inside a text CAN line", cut(ends[2] - 6), 2, true},
      {"cut inside a RUV frame tag", cut(ends[3] - 4), 3, true},
      {"cut after a lone escape", insert(ends[5], {0x1B}), 6, true},
      {"cut inside the last frame", cut(ends[4] - 1), 4, true},
      {"bad escapes between messages", insert(ends[1], {0x1B, 0x41, 0x1B, 0x99}), 6, true},
      {"garbage between messages",
       insert(ends[0], {0x00, 0xFF, 0x10, 0x02, 0x93, 0x10, '$', 0x1B, 0x1B}), 6, true},
      {"frame with a wrong checksum", insert(ends[4] - 3, {0x01}), 5, true},
      {"unclosed tag at the end", insert(ref.size(), {0x1B, 0x01, 0x03, 0x01}), 6, true},
      {"empty file", {}, -1, false},
  };
  for (const auto& c : cases) {
    int other = 0;
    EXPECT_EQ(goodMessages(c.bytes, &other), c.good) << c.name;
    if (c.damageShows) {
      EXPECT_GT(other, 0) << c.name;
    }
  }
}

// Cut at every byte: every message that ended before the cut is still there.
TEST_F(VORDocDamageTest, TruncatedAtEveryByte) {
  const Bytes& ref = reference_.bytes;
  for (size_t at = 1; at < ref.size(); ++at) {
    size_t intact = 0;
    for (size_t end : reference_.messageEnds) intact += end <= at ? 1 : 0;
    const int good = goodMessages(Bytes(ref.begin(), ref.begin() + at));
    // One more is fine: a sentence without its LF, or a CAN line that still parses when cut.
    EXPECT_GE(good, static_cast<int>(intact)) << "cut at " << at;
    EXPECT_LE(good, static_cast<int>(intact) + 1) << "cut at " << at;
  }
}

// Frames as a gateway sends them, each written at a new time as the log writer does, with the
// long ones also cut every 500 bytes; `lose` names a frame and the envelope byte lost from it on
// the wire.
struct Loss {
  size_t frame = SIZE_MAX;
  size_t at = 0;
};

std::vector<Bytes> gatewayFrames(size_t count) {
  std::vector<Bytes> frames;
  for (size_t i = 0; i < count; ++i) {
    if (i % 10 == 7) {
      Bytes m = {0xD0, 0, 0, 0xFF, 0x23, 0x10, 0xF0, 0x0D, 0x00, 0x10, 0x27, 0x00, 0x00};
      for (size_t k = 0; k < 500 + 300 * (i / 10); ++k) m.push_back(static_cast<uint8_t>(k * 13 + i));
      m[1] = static_cast<uint8_t>(m.size());
      m[2] = static_cast<uint8_t>(m.size() >> 8);
      frames.push_back(m);
      continue;
    }
    // Data bytes that need escaping in the envelope (0x10) and in the file (0x1B).
    Bytes data = {0x10, 0x1B, static_cast<uint8_t>(i)};
    for (size_t k = 0; k < i % 9; ++k) data.push_back(static_cast<uint8_t>(0x0F + k));
    frames.push_back(ruv93(130306, 5, static_cast<uint32_t>(100 * i), data));
  }
  return frames;
}

Bytes writtenLog(const std::vector<Bytes>& frames, Loss loss = {}) {
  VorBuilder b;
  b.timeUtc(kT0).version();
  uint64_t t = kT0;
  for (size_t i = 0; i < frames.size(); ++i) {
    Bytes wire = envelope(frames[i]);
    if (i == loss.frame) wire.erase(wire.begin() + static_cast<std::ptrdiff_t>(loss.at));
    for (size_t at = 0; at < wire.size(); at += 500) {
      t += 10000;
      b.timeUtc(t).data(Bytes(wire.begin() + static_cast<std::ptrdiff_t>(at),
                              wire.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(at + 500, wire.size()))));
    }
  }
  return b.bytes();
}

// One frame that lost a byte but kept its end marker must not take the frames after it along.
TEST_F(VORDocDamageTest, AFrameMissingAByteLosesOnlyItself) {
  const std::vector<Bytes> frames = gatewayFrames(41);
  const Bytes damaged = envelope(frames[0]);
  ASSERT_EQ(damaged[damaged.size() - 2], 0x10);
  std::vector<size_t> expected(41, 1);
  expected[0] = 0;
  EXPECT_EQ(intactFrames(writtenLog(frames, {0, damaged.size() - 5}), frames), expected);
}

TEST_F(VORDocDamageTest, ASingleLostByteLosesAtMostItsFrame) {
  const std::vector<Bytes> frames = gatewayFrames(45);
  std::mt19937 random(51);
  for (int trial = 0; trial < 150; ++trial) {
    Loss loss;
    loss.frame = random() % frames.size();
    loss.at = random() % envelope(frames[loss.frame]).size();
    const std::vector<size_t> found = intactFrames(writtenLog(frames, loss), frames);
    for (size_t i = 0; i < frames.size(); ++i) {
      if (i == loss.frame) continue;
      EXPECT_EQ(found[i], 1u)
          << "frame " << i << " lost with byte " << loss.at << " of frame " << loss.frame;
    }
  }
}

TEST_F(VORDocDamageTest, OversizedFileIsRefused) {
  const auto path = dir_.path() / "huge.vor";
  VorBuilder().raw(reference_.bytes).save(path);
  std::filesystem::resize_file(path, VORDoc::kMaxFileSize + 1);
  try {
    doc_.load(path.string());
    FAIL();
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -180);
    EXPECT_STREQ(e.what(), "VORDoc::readDocument - file is too large");
  }
}

}  // namespace
}  // namespace Pelorvane
