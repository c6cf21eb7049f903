/*
 * Loads a whole file into memory and, when its name marks a container, unwraps it so that the
 * plain content is left. read checks and loads the file; readContainer then takes the cipher type
 * from the first byte, deciphers the stored CRC and the content in place, and compares checksums
 * before moving the content to the front of the buffer. After a successful load a zero byte
 * follows the length_ content bytes.
 */
#include "programming/files/MemFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/CRC32.h"
#include "foundation/CRC32STM32.h"
#include "foundation/DesktopErr.h"
#include "link/Encrypt07.h"
#include "link/IEncrypt.h"

namespace Pelorvane {
namespace {

constexpr const char* kOrigin = "MemFile::read";
constexpr int kAesCipher = 7;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A short read is normal, so the loop goes on until all bytes are in. An interrupted call is
// repeated, and an early end of file counts as failure.
bool readAll(int fd, uint8_t* to, uint64_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, to, std::min<uint64_t>(size, 1u << 20));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Deciphers one enciphered message in place; its plain length, or nothing when the cipher
// refuses it. The AES cipher takes at most kMaxCipherBytes per call, so a longer message is fed
// to it in pieces, each chained to the last cipher block before it as CBC chains them; the
// pieces decipher to exactly what the whole message holds.
std::optional<uint64_t> decipher(BaseEncrypt& cipher, uint8_t* data, uint64_t length) {
  // An AES message has its plain length in the first 4 bytes, a 16-byte chaining block at offset 4
  // and its cipher bytes from kHead on.
  constexpr uint64_t kHead = Encrypt07::kHeadSize;
  constexpr uint64_t kMax = Encrypt07::kMaxCipherBytes;
  if (cipher.type() != kAesCipher || length <= kHead + kMax) {
    PeloBuf_s view{length, length, 0, data};
    // The caller reads the result through its own pointer, so output placed elsewhere counts as
    // refused.
    if (cipher.decrypt(view) != 0 || view.data != data) return std::nullopt;
    return view.length;
  }
  if ((length - kHead) % 16 != 0) return std::nullopt;
  const uint64_t plain = readU32(data);
  if (plain > length - kHead) return std::nullopt;
  uint8_t chain[16];
  std::memcpy(chain, data + 4, sizeof chain);
  std::vector<uint8_t> piece(kHead + kMax);
  for (uint64_t in = kHead, out = 0; in < length;) {
    const uint64_t n = std::min(kMax, length - in);
    // Each piece states its full size as plain length, so padding is deciphered too; the real
    // length, read above, is what gets returned.
    for (int i = 0; i < 4; ++i) piece[i] = static_cast<uint8_t>(n >> (8 * i));
    std::memcpy(piece.data() + 4, chain, sizeof chain);
    std::memcpy(piece.data() + kHead, data + in, n);
    std::memcpy(chain, data + in + n - 16, sizeof chain);
    PeloBuf_s view{kHead + n, piece.size(), 0, piece.data()};
    if (cipher.decrypt(view) != 0 || view.length != n) return std::nullopt;
    // The plain bytes trail the cipher bytes by the head, behind what was already copied out.
    std::memcpy(data + out, piece.data(), n);
    in += n;
    out += n;
  }
  return plain;
}

}  // namespace

// The comparison is case-sensitive: "a.PVNP" is no container.
bool isContainerFileName(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = path.substr(dot + 1);
  return extension == "pvnp" || extension == "pvne" || extension == "hxex" || extension == "hxe";
}

// AES rounds up to whole 16-byte blocks behind the head: 4 plain bytes take the head plus 16, and
// 17 take the head plus 32.
uint64_t encipheredLength(int cipherType, uint64_t plainLength) {
  if ((cipherType & 0xFF) != kAesCipher) return plainLength;
  return Encrypt07::kHeadSize + (plainLength + 15) / 16 * 16;
}

// maxSize is exclusive: a file of exactly that size is refused. The earlier file's state is reset
// first, and length_ stays 0 until all bytes are in.
void MemFile::read(const std::string& path, uint64_t maxSize) {
  buffer_.assign(1, 0);
  buffer_.shrink_to_fit();
  length_ = 0;
  cipherType_ = 0;
  storedCrc_ = 0;
  computedCrc_ = 0;

  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  // fstat asks about the opened file, not the path again; S_ISREG turns away directories, which
  // open accepts for reading.
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw DesktopErr(-198, "File \"" + path + "\" Not found", kOrigin);
  }
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size == 0) throw DesktopErr(-186, "Cannot open file - file size is zero", kOrigin);
  if (size >= maxSize) {
    throw DesktopErr(-180, "Cannot open file - bigger than MaxFileSize", kOrigin);
  }
  buffer_.resize(size + 1);
  if (!readAll(file.get(), buffer_.data(), size)) {
    throw DesktopErr(-198, "File \"" + path + "\" could not be read", kOrigin);
  }
  buffer_[size] = 0;
  length_ = size;
  if (!isContainerFileName(path)) return;
  try {
    readContainer(size);
  } catch (...) {
    // Drops content that may be half deciphered. The cipher type and checksums keep the values set
    // so far.
    buffer_.assign(1, 0);
    length_ = 0;
    throw;
  }
}

void MemFile::readContainer(uint64_t fileSize) {
  cipherType_ = buffer_[0];
  // The header is the type byte plus the enciphered 4-byte CRC: 5 bytes when the cipher adds
  // nothing, more for AES.
  const uint64_t crcLength = encipheredLength(cipherType_, 4);
  // Reading size - 5 bytes of a shorter file would run before its start.
  if (fileSize < 1 + crcLength) {
    throw DesktopErr(-186, "Cannot open file - shorter than a container header", kOrigin);
  }
  const std::unique_ptr<BaseEncrypt> cipher = createEncrypt(cipherType_, 1);
  if (!cipher) throw DesktopErr(-1394, "Cannot open file - out of memory", kOrigin);

  uint8_t* crcBytes = buffer_.data() + 1;
  const std::optional<uint64_t> crcPlain = decipher(*cipher, crcBytes, crcLength);
  uint8_t* content = crcBytes + crcLength;
  const std::optional<uint64_t> contentPlain = decipher(*cipher, content, fileSize - 1 - crcLength);
  // Refused deciphering is reported like a checksum mismatch. Fewer than 4 plain bytes could not
  // hold the stored CRC.
  if (!crcPlain || *crcPlain < 4 || !contentPlain) {
    throw DesktopErr(-179, "Bad file CRC!", kOrigin);
  }
  storedCrc_ = readU32(crcBytes);
  length_ = *contentPlain;
  // The cipher type also selects the kind of checksum, which covers the plain content and so has
  // to wait for deciphering.
  if (cipherType_ >= 5) {
    CRC32STM32 crc;
    const PeloBuf_s view{length_, length_, 0, content};
    crc.updateBuffer(view);
    computedCrc_ = crc.value();
  } else {
    CRC32 crc;
    const PeloBuf_s view{length_, length_, 0, content};
    computedCrc_ = crc.update(view);
  }
  if (storedCrc_ != computedCrc_) {
    throw DesktopErr(-179, "Bad file CRC!", kOrigin);
  }
  // Source and target may overlap, hence memmove. The resize then cuts the buffer to the content
  // and its closing zero.
  std::memmove(buffer_.data(), content, length_);
  buffer_.resize(length_ + 1);
  buffer_[length_] = 0;
}

}  // namespace Pelorvane
