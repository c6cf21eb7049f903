#include "logs/VorFile.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ByteReader.h"
#include "foundation/PeloBuf.h"
#include "foundation/TraceLogFile.h"
#include "foundation/ZVRErrorCode.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/TraceCapture.h"
#include "logs/testing/TempFolder.h"

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The file after its opening tags as a token text: "T" for a time tag, two hex digits per data
// byte, tokens joined by blanks. Fails the test on anything the writer must never produce.
std::string render(const Bytes& file, size_t headerSize) {
  std::string out;
  auto add = [&](const std::string& token) { out += (out.empty() ? "" : " ") + token; };
  for (size_t i = headerSize; i < file.size(); ++i) {
    if (file[i] != kVorEsc) {
      add(fmt::format("{:02X}", file[i]));
      continue;
    }
    EXPECT_LT(i + 1, file.size());
    if (i + 1 >= file.size()) break;
    if (file[i + 1] == kVorEsc) {
      add("1B");
      ++i;
      continue;
    }
    EXPECT_EQ(file[i + 1], kVorTagOpen);
    EXPECT_EQ(file[i + 2], kVorTagTimeUtc);
    size_t j = i + 3;
    int payload = 0;
    while (j + 1 < file.size() && !(file[j] == kVorEsc && file[j + 1] == kVorTagClose)) {
      j += (file[j] == kVorEsc) ? 2 : 1;
      ++payload;
    }
    EXPECT_EQ(payload, 8);
    add("T");
    i = j + 1;
  }
  return out;
}

// Header of a file opened at FILETIME 0x01DB'1B42'0000'1B01: both 0x1B bytes doubled.
const Bytes kHeader = {0x1B, 0x01, 0x03, 0x01, 0x1B, 0x1B, 0x00, 0x00, 0x42, 0x1B, 0x1B, 0xDB,
                       0x01, 0x1B, 0x0A, 0x1B, 0x01, 0x01, 0xEA, 0x03, 0x00, 0x00, 0x1B, 0x0A};
constexpr uint64_t kStart = 0x01DB1B4200001B01ULL;

// Undoes the escaping of a file's data after its opening tags, skipping the time tags.
Bytes unescapeData(const Bytes& file) {
  Bytes unescaped;
  for (size_t i = kHeader.size(); i < file.size(); ++i) {
    if (file[i] != kVorEsc) {
      unescaped.push_back(file[i]);
    } else if (file[i + 1] == kVorEsc) {
      unescaped.push_back(kVorEsc);
      ++i;
    } else {
      i += 2;  // a time tag: skip to its ESC LF
      while (!(file[i] == kVorEsc && file[i + 1] == kVorTagClose))
        i += (file[i] == kVorEsc) ? 2 : 1;
      ++i;
    }
  }
  return unescaped;
}

// A disk that takes nothing until release(): the writer thread blocks in its first file write.
class StalledDisk {
 public:
  VorFile::Sink sink() {
    return [this](int fd, const uint8_t* data, size_t size) {
      released_.wait();
      size_t done = 0;
      while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      return VorFile::SinkResult{size - done, done < size ? EIO : 0};
    };
  }
  void release() { release_.set_value(); }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

class VorFileTest : public ::testing::Test {
 protected:
  // Every reading of the clock moves it on unless the test holds it still.
  VorFile::Clock clock() {
    return [this] { return moving_ ? now_++ : now_.load(); };
  }
  Bytes record(const Bytes& data) {
    VorFile vor("VorRx test", clock());
    EXPECT_EQ(vor.open((dir_.path() / "log").string()), 0);
    vor.write(data.data(), data.size());
    vor.close();
    EXPECT_EQ(vor.lostBytes(), 0u);
    return readFile(dir_.path() / "log.vor");
  }

  TempFolder dir_;
  std::atomic<uint64_t> now_{kStart};
  std::atomic<bool> moving_{false};
};

TEST_F(VorFileTest, OpeningTagsThenStampedEscapedData) {
  const Bytes file = record({0x41, 0x1B, 0x42});
  ASSERT_GE(file.size(), kHeader.size());
  EXPECT_EQ(Bytes(file.begin(), file.begin() + kHeader.size()), kHeader);
  // The clock has not moved, yet the first data byte still gets its own time tag.
  EXPECT_EQ(render(file, kHeader.size()), "T 41 1B 42");
}

TEST_F(VorFileTest, TimeTagsStandAtMessageBoundaries) {
  moving_ = true;
  const struct {
    const char* name;
    Bytes data;
    std::string expected;
  } cases[] = {
      {"sentence after LF", {'A', '\n', '$', 'B'}, "T 41 0A T 24 42"},
      {"sentence after CR LF", {'A', '\r', '\n', '!', 'B'}, "T 41 0D 0A T 21 42"},
      {"dollar not after LF", {'A', '$', '$'}, "T 41 24 24"},
      {"byte after frame end", {0x10, 0x02, 0x05, 0x10, 0x03, 0x41}, "T 10 02 05 10 03 T 41"},
      {"doubled DLE before ETX", {0x10, 0x10, 0x03, 0x41}, "T 10 10 03 41"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(record(c.data), kHeader.size()), c.expected) << c.name;
  }
}

TEST_F(VorFileTest, LongRunGetsATagAfterTheByteLimit) {
  moving_ = true;
  const std::string rendered = render(record(Bytes(600, 'x')), kHeader.size());
  std::string expected = "T";
  for (int i = 0; i < 600; ++i) expected += (i == 502 ? " T 78" : " 78");
  EXPECT_EQ(rendered, expected);
}

TEST_F(VorFileTest, StillClockWritesNoRepeatedTag) {
  EXPECT_EQ(render(record({'A', '\n', '$', 0x10, 0x03, 'C'}), kHeader.size()),
            "T 41 0A 24 10 03 43");
}

TEST_F(VorFileTest, OpenRejectsBadPathsAndCreatesFolders) {
  VorFile vor("VorTx test", clock());
  EXPECT_EQ(vor.open(""), ZVR_LOG_PATH_EMPTY);
  EXPECT_EQ(vor.open(std::string(251, 'a')), ZVR_LOG_PATH_TOO_LONG);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  std::ofstream(dir_.path() / "plain") << "x";
  EXPECT_EQ(vor.open((dir_.path() / "plain" / "sub" / "log").string()), ZVR_LOG_OPEN_FAILED);
  EXPECT_FALSE(vor.isOpen());

  const auto nested = dir_.path() / "a" / "b" / "c" / "log";
  ASSERT_EQ(vor.open(nested.string()), 0);
  EXPECT_TRUE(vor.isOpen());
  vor.close();
  EXPECT_FALSE(vor.isOpen());
  EXPECT_EQ(readFile(nested.string() + ".vor").size(), kHeader.size());
}

TEST_F(VorFileTest, ClosedWriterIgnoresWritesAndReopenClosesOldFile) {
  VorFile vor("VorRx test", clock());
  vor.close();  // never opened: nothing happens
  vor.writeByte(1);
  ASSERT_EQ(vor.open((dir_.path() / "first").string()), 0);
  vor.writeByte('A');
  ASSERT_EQ(vor.open((dir_.path() / "second").string()), 0);
  vor.writeByte('B');
  vor.close();
  vor.writeByte('C');
  EXPECT_EQ(render(readFile(dir_.path() / "first.vor"), kHeader.size()), "T 41");
  EXPECT_EQ(render(readFile(dir_.path() / "second.vor"), kHeader.size()), "T 42");
}

// While the disk takes nothing, a burst that the buffer holds is kept whole, and the feeding
// thread never waits for the disk: the test itself feeds before it lets the disk go.
TEST_F(VorFileTest, StalledDiskLosesNothingTheBufferHolds) {
  StalledDisk disk;
  VorFile vor("VorRx test", clock(), disk.sink());
  ASSERT_EQ(vor.open((dir_.path() / "log").string()), 0);
  Bytes data(512 * 1024);
  std::mt19937 random(7);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  for (size_t at = 0; at < data.size(); at += 4096) vor.write(data.data() + at, 4096);
  disk.release();
  vor.close();
  EXPECT_EQ(vor.lostBytes(), 0u);
  EXPECT_EQ(unescapeData(readFile(dir_.path() / "log.vor")), data);
}

// Bytes of concurrent write calls never interleave, even while a call waits for room.
TEST_F(VorFileTest, ConcurrentWritesStayWhole) {
  VorFile vor("VorTx test", clock());
  ASSERT_EQ(vor.open((dir_.path() / "log").string()), 0);
  auto feeder = [&](uint8_t fill) {
    const Bytes block(3000, fill);
    for (int i = 0; i < 50; ++i) vor.write(block.data(), block.size());
  };
  std::thread a(feeder, 'a'), b(feeder, 'b');
  a.join();
  b.join();
  vor.close();
  const std::string rendered = render(readFile(dir_.path() / "log.vor"), kHeader.size());
  size_t run = 0;
  std::string last;
  size_t total = 0;
  for (size_t pos = 0; pos < rendered.size();) {
    size_t end = rendered.find(' ', pos);
    if (end == std::string::npos) end = rendered.size();
    const std::string token = rendered.substr(pos, end - pos);
    pos = end + 1;
    if (token == "T") continue;
    if (token != last && !last.empty()) {
      EXPECT_EQ(run % 3000, 0u);
      run = 0;
    }
    last = token;
    ++run;
    ++total;
  }
  EXPECT_EQ(run % 3000, 0u);
  EXPECT_EQ(total, 2u * 50 * 3000);
}

// A disk that stays stalled while more arrives than the buffer holds: the feeder drops and counts
// at once, and what reaches the file stays well formed.
TEST_F(VorFileTest, StalledDiskDropsAndCountsInWholeUnits) {
  StalledDisk disk;
  VorFile vor("VorRx test", clock(), disk.sink());
  ASSERT_EQ(vor.open((dir_.path() / "stuck").string()), 0);
  const Bytes block(1000, 'z');
  // Twice the buffer: the writer's first flush may take part of it before it blocks.
  const size_t blocks = 3 * VorFile::kBufferCapacity / block.size();
  for (size_t i = 0; i < blocks; ++i) vor.write(block.data(), block.size());
  EXPECT_GT(vor.lostBytes(), 0u);
  disk.release();
  vor.close();
  const std::string rendered = render(readFile(dir_.path() / "stuck.vor"), kHeader.size());
  size_t stored = 0;
  for (size_t pos = rendered.find("7A"); pos != std::string::npos;
       pos = rendered.find("7A", pos + 2))
    ++stored;
  EXPECT_EQ(stored + vor.lostBytes(), blocks * block.size());
}

TEST_F(VorFileTest, WriteErrorsAreCounted) {
  const auto link = dir_.path() / "full.vor";
  std::filesystem::create_symlink("/dev/full", link);
  VorFile vor("VorRx test", clock());
  ASSERT_EQ(vor.open((dir_.path() / "full").string()), 0);
  const Bytes block(20000, 'q');
  vor.write(block.data(), block.size());
  vor.close();
  EXPECT_GE(vor.lostBytes(), kHeader.size() + block.size());
}

// A file system that fills up and gets room again, twice: each time writing starts failing it is
// said once, with the reason, however many writes fail, and once as the file is written again,
// with what was lost meanwhile; the trace log says the same. What comes after is in the file.
TEST_F(VorFileTest, AFileThatCannotBeWrittenSaysSoOnceAndAgainWhenItIsWritten) {
  Testing::TraceCapture trace(TraceLogFile::kError);
  std::mutex mutex;
  bool full = false;
  uint64_t refused = 0;  // bytes refused since the last time the disk got room
  std::vector<uint64_t> lostMeanwhile;
  Testing::Latch writes;
  VorFile vor("VorRx test", clock(), [&](int fd, const uint8_t* data, size_t size) {
    VorFile::SinkResult result;
    {
      std::lock_guard lock(mutex);
      if (full) {
        refused += size;
        result = {size, ENOSPC};
      } else if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
        result = {size, EIO};
      }
    }
    writes.countUp();
    return result;
  });
  std::vector<std::pair<int32_t, std::string>> told;
  Testing::Latch tellings;
  vor.setWriteWatcher([&](int32_t code, const std::string& text) {
    {
      std::lock_guard lock(mutex);
      told.emplace_back(code, text);
    }
    tellings.countUp();
  });
  const std::string path = (dir_.path() / "bus").string();
  // One write of `byte`, waited for until the writer has handed it to the disk.
  const auto writeThrough = [&](uint8_t byte) {
    const size_t before = writes.count();
    const Bytes data(100, byte);
    vor.write(data.data(), data.size());
    return writes.wait(before + 1);
  };
  const auto setFull = [&](bool now) {
    std::lock_guard lock(mutex);
    full = now;
    if (full) refused = 0;
  };
  setFull(true);
  ASSERT_EQ(vor.open(path), 0);
  ASSERT_TRUE(writes.wait(1)) << "the opening tags";
  for (int episode = 0; episode < 2; ++episode) {
    SCOPED_TRACE(episode);
    if (episode > 0) setFull(true);
    for (uint8_t byte : {'f', 'g', 'h'}) ASSERT_TRUE(writeThrough(byte));
    setFull(false);
    ASSERT_TRUE(writeThrough('w'));
    ASSERT_TRUE(tellings.wait(2 * episode + 2));
    std::lock_guard lock(mutex);
    lostMeanwhile.push_back(refused);
  }
  vor.close();
  vor.setWriteWatcher({});
  const std::string file = path + ".vor";
  const std::string failed =
      "VOR log cannot be written (No space left on device); its bytes are "
      "lost until it can be written again: " +
      file;
  const auto resumed = [&](uint64_t lost) {
    return "VOR log written again, " + std::to_string(lost) +
           " bytes of it lost meanwhile: " + file;
  };
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {VorFile::kWriteFailed, failed},
      {0, resumed(lostMeanwhile[0])},
      {VorFile::kWriteFailed, failed},
      {0, resumed(lostMeanwhile[1])},
  };
  EXPECT_EQ(told, expected);
  EXPECT_EQ(vor.lostBytes(), lostMeanwhile[0] + lostMeanwhile[1]);
  const std::string traced = trace.text();
  for (const auto& [code, text] : expected) {
    EXPECT_NE(traced.find("[ERROR] [VOR] " + text), std::string::npos) << text;
  }
  std::string written;  // 'w' twice, 100 bytes each time, with no tag: the clock stood still
  for (int i = 0; i < 200; ++i) written += i == 0 ? "77" : " 77";
  EXPECT_EQ(render(readFile(file), 0), written) << "only what came once the disk had room";
}

TEST_F(VorFileTest, WritesBuffersAndStampsWithTheSystemClock) {
  VorFile vor("VorRx test");
  ASSERT_EQ(vor.open((dir_.path() / "log").string()), 0);
  const uint8_t bytes[] = {'a', 'b'};
  PeloBuf buffer(bytes, sizeof bytes, sizeof bytes);
  vor.writeBuffer(&buffer);
  vor.writeBuffer(nullptr);
  vor.close();
  const Bytes file = readFile(dir_.path() / "log.vor");
  ASSERT_GT(file.size(), 12u);
  // Mid-2025 and later lie above 0x01DC'0000'0000'0000 in FILETIME units.
  EXPECT_GE(readU64LE(file.data(), 3), 0x01DC000000000000ULL);
  EXPECT_EQ(Bytes(file.end() - 2, file.end()), Bytes({'a', 'b'}));
}

TEST(VorTagName, NamesKnownTypesAndUnknown) {
  EXPECT_STREQ(vorTagName(3), "TimeUTC");
  EXPECT_STREQ(vorTagName(7), "RUVFrame");
  EXPECT_STREQ(vorTagName(6), "Unknown");
}

}  // namespace
}  // namespace Pelorvane
