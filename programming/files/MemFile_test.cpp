/*
 * Writes containers and plain files into a temporary folder, reads them through MemFile::read and
 * compares the outcome. Testing::containerBytes enciphers known content, so a round trip must give
 * back the same bytes, while damaged, short or oversized files must be refused with a fixed code
 * and message. Tests that touch the disk make their own folder, so no state passes between them.
 */
#include "programming/files/MemFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "foundation/DesktopErr.h"
#include "logs/testing/TempFolder.h"
#include "programming/testing/ErrorOutcome.h"
#include "programming/testing/PvnpWriter.h"

namespace Pelorvane {
namespace {

using Testing::Bytes;

using Testing::ErrorOutcome;

// A thrown error comes back as code and message; code 0 means that read returned normally.
ErrorOutcome readInto(MemFile& file, const std::string& path, uint64_t max = 10000000) {
  return Testing::errorOf([&] { file.read(path, max); });
}

// Letters only, so no content byte can be mistaken for the zero that follows the content.
Bytes sampleContent(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>('A' + i % 26);
  return b;
}

TEST(MemFileTest, ContainerNames) {
  // The text after the last dot decides: "x.pvnp/file" gives "pvnp/file" and "a." gives nothing,
  // so neither is a container.
  const std::pair<const char*, bool> names[] = {
      {"a.pvnp", true},       {"a.pvne", true},      {"a.hxex", true}, {"dir/a.hxe", true},
      {"a.PVNP", false},      {"a.pvnp.bak", false}, {"pvnp", false},  {"a.hex", false},
      {"x.pvnp/file", false}, {"a.", false}};
  for (const auto& [name, container] : names)
    EXPECT_EQ(isContainerFileName(name), container) << name;
}

// Every cipher deciphers what the writer enciphered; types the factory does not know pass data
// through and still choose their CRC by number.
TEST(MemFileTest, ContainersOfEveryCipherReadBack) {
  TempFolder dir;
  const Bytes content = sampleContent(1000);
  for (uint8_t type : {0, 3, 4, 5, 6, 7, 9}) {
    const std::string path = (dir.path() / ("f" + std::to_string(type) + ".pvne")).string();
    Testing::writeBytes(path, Testing::containerBytes(type, content));
    MemFile file;
    const ErrorOutcome o = readInto(file, path);
    ASSERT_EQ(o.code, 0) << int{type} << " " << o.message;
    EXPECT_EQ(file.cipherType(), type);
    EXPECT_EQ(file.storedCrc(), file.computedCrc());
    ASSERT_EQ(file.length(), content.size());
    EXPECT_EQ(Bytes(file.data(), file.data() + file.length()), content) << int{type};
    EXPECT_EQ(file.data()[file.length()], 0);
  }
}

// The AES cipher takes at most 262,144 cipher bytes at a time; a longer content is still one
// message.
TEST(MemFileTest, LongAesContainerReadsBack) {
  TempFolder dir;
  // Longer than two pieces of 262,144 bytes (524,288) and one byte past whole 16-byte blocks
  // (43,750 * 16 = 700,000), which covers the joins between pieces and a last block holding a
  // single content byte.
  const Bytes content = sampleContent(700001);
  const std::string path = (dir.path() / "long.pvnp").string();
  Testing::writeBytes(path, Testing::containerBytes(7, content));
  MemFile file;
  const ErrorOutcome o = readInto(file, path);
  ASSERT_EQ(o.code, 0) << o.message;
  EXPECT_EQ(Bytes(file.data(), file.data() + file.length()), content);
}

TEST(MemFileTest, Refusals) {
  TempFolder dir;
  const auto put = [&](const std::string& name, const Bytes& bytes) {
    const std::string path = (dir.path() / name).string();
    Testing::writeBytes(path, bytes);
    return path;
  };
  // Without its last byte the message no longer ends on a whole block; read must report this as a
  // CRC mismatch.
  Bytes tamperedAes = Testing::containerBytes(7, sampleContent(40));
  tamperedAes.resize(tamperedAes.size() - 1);
  struct Case {
    const char* what;
    std::string path;
    int32_t code;
    std::string message;
  };
  const std::string missing = (dir.path() / "missing.pvnp").string();
  // Both short containers are one byte below the smallest header: 1 type byte + 4 CRC bytes = 5
  // for type 0, and 1 + 20 + 16 = 37 for type 7, whose CRC is a message of its own. Bytes(36, 7)
  // is 36 bytes of value 7, so its type byte is 7 too.
  const Case cases[] = {
      {"missing", missing, -198, "File \"" + missing + "\" Not found"},
      {"a folder", dir.path().string(), -198, "File \"" + dir.path().string() + "\" Not found"},
      {"empty", put("empty.pvnp", {}), -186, "Cannot open file - file size is zero"},
      {"container of four bytes", put("short.pvnp", {0, 1, 2, 3}), -186,
       "Cannot open file - shorter than a container header"},
      {"AES container without its CRC block", put("short7.pvnp", Bytes(36, 7)), -186,
       "Cannot open file - shorter than a container header"},
      {"tampered CRC", put("tampered.pvnp", Testing::containerBytes(5, sampleContent(9), true)),
       -179, "Bad file CRC!"},
      {"AES content cut", put("cut.pvnp", tamperedAes), -179, "Bad file CRC!"},
  };
  for (const Case& c : cases) {
    MemFile file;
    const ErrorOutcome o = readInto(file, c.path);
    EXPECT_EQ(o.code, c.code) << c.what;
    EXPECT_EQ(o.message, c.message) << c.what;
    // A refused read must leave empty, still terminated content, even when the CRC fails after the
    // bytes were read.
    EXPECT_EQ(file.length(), 0u) << c.what;
    EXPECT_EQ(file.data()[0], 0) << c.what;
  }
}

TEST(MemFileTest, SizeLimitIsExclusive) {
  TempFolder dir;
  const std::string path = (dir.path() / "big.txt").string();
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 10000000), 0);
  ::close(fd);
  MemFile file;
  const ErrorOutcome refused = readInto(file, path);
  EXPECT_EQ(refused.code, -180);
  EXPECT_EQ(refused.message, "Cannot open file - bigger than MaxFileSize");
  // One byte below the limit must pass, and on the same object, so a refusal does not prevent a
  // later read.
  ASSERT_EQ(::truncate(path.c_str(), 9999999), 0);
  EXPECT_EQ(readInto(file, path).code, 0);
  EXPECT_EQ(file.length(), 9999999u);
}

TEST(MemFileTest, OtherNamesAreReadPlain) {
  TempFolder dir;
  // Refusals rejects these same four bytes under a container name; here the first byte is content,
  // not a cipher type.
  const Bytes bytes = {0, 1, 2, 3};
  for (const char* name : {"a.PVNP", "a.pvnp.bak", "noext"}) {
    const std::string path = (dir.path() / name).string();
    Testing::writeBytes(path, bytes);
    MemFile file;
    ASSERT_EQ(readInto(file, path).code, 0) << name;
    EXPECT_EQ(Bytes(file.data(), file.data() + file.length()), bytes) << name;
  }
}

}  // namespace
}  // namespace Pelorvane
