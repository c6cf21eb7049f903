// A programming file read whole into memory. Files named *.pvnp, *.pvne, *.hxex or *.hxe are
// containers: a cipher-type byte, the content's CRC and the content, both enciphered by that
// cipher; their content is deciphered and checked here. Any other file is read plain. The content
// is always followed by one zero byte so that its meta block can be searched as text. One thread
// at a time per object; read throws DesktopErr (-198 missing, -186 empty or shorter than a
// container header, -180 too big, -179 CRC mismatch).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane {

// The text after the last '.' is exactly "pvnp", "pvne", "hxex" or "hxe" (case-sensitive).
bool isContainerFileName(const std::string& path);

// Bytes of the enciphered form of `plainLength` bytes: the same for every cipher but type 7,
// whose messages carry a 20-byte head and whole 16-byte blocks.
uint64_t encipheredLength(int cipherType, uint64_t plainLength);

class MemFile {
 public:
  virtual ~MemFile() = default;

  // Reads the file; a file of maxSize bytes or more is refused.
  virtual void read(const std::string& path, uint64_t maxSize);

  // The content, zero-terminated.
  const char* data() const { return reinterpret_cast<const char*>(buffer_.data()); }
  uint64_t length() const { return length_; }
  uint8_t cipherType() const { return cipherType_; }
  uint32_t storedCrc() const { return storedCrc_; }
  uint32_t computedCrc() const { return computedCrc_; }

 private:
  void readContainer(uint64_t fileSize);

  std::vector<uint8_t> buffer_{0};
  uint64_t length_ = 0;
  uint8_t cipherType_ = 0;
  uint32_t storedCrc_ = 0;
  uint32_t computedCrc_ = 0;
};

}  // namespace Pelorvane
