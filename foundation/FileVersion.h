// The version information of a program file: twelve texts and the fixed numbers. On Linux a file
// carries no version resource; the running program's values are the build-time constants
// (version, build number, build text, commit). Plain object; one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Pelorvane {

class FileVersion {
 public:
  FileVersion() = default;
  virtual ~FileVersion() = default;

  // Empties the texts and zeroes both versions; the other numbers keep their values.
  virtual void clear();

  // The running program's version when `module` is null; another module has none: false.
  bool readOwnModule(const void* module = nullptr);
  // Fills from the file at `path`: true only for the running program's own file.
  bool read(const std::string& path);

  const std::string& companyName() const { return texts_[kCompanyName]; }
  const std::string& fileDescription() const { return texts_[kFileDescription]; }
  const std::string& fileVersion() const { return texts_[kFileVersion]; }
  const std::string& internalName() const { return texts_[kInternalName]; }
  const std::string& legalCopyright() const { return texts_[kLegalCopyright]; }
  const std::string& originalFileName() const { return texts_[kOriginalFileName]; }
  const std::string& productName() const { return texts_[kProductName]; }
  const std::string& productVersion() const { return texts_[kProductVersion]; }
  const std::string& comments() const { return texts_[kComments]; }
  const std::string& legalTrademarks() const { return texts_[kLegalTrademarks]; }
  const std::string& privateBuild() const { return texts_[kPrivateBuild]; }
  const std::string& specialBuild() const { return texts_[kSpecialBuild]; }

  uint32_t fileFlagsMask() const { return fileFlagsMask_; }
  uint32_t fileFlags() const { return fileFlags_; }
  uint32_t fileOS() const { return fileOS_; }
  uint32_t fileType() const { return fileType_; }
  uint32_t fileSubtype() const { return fileSubtype_; }
  // Four 16-bit parts, least significant first: build, patch, minor, major.
  const std::array<uint16_t, 4>& fileVersionParts() const { return fileVersionParts_; }
  const std::array<uint16_t, 4>& productVersionParts() const { return productVersionParts_; }
  // Least significant word first.
  const std::array<uint32_t, 2>& fileDate() const { return fileDate_; }

 private:
  enum Text {
    kCompanyName,
    kFileDescription,
    kFileVersion,
    kInternalName,
    kLegalCopyright,
    kOriginalFileName,
    kProductName,
    kProductVersion,
    kComments,
    kLegalTrademarks,
    kPrivateBuild,
    kSpecialBuild,
    kTextCount
  };

  std::array<std::string, kTextCount> texts_;
  uint32_t fileFlagsMask_ = 0;
  uint32_t fileFlags_ = 0;
  uint32_t fileOS_ = 0;
  uint32_t fileType_ = 0;
  uint32_t fileSubtype_ = 0;
  std::array<uint16_t, 4> fileVersionParts_{};
  std::array<uint16_t, 4> productVersionParts_{};
  std::array<uint32_t, 2> fileDate_{};
};

}  // namespace Pelorvane
