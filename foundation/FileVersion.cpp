/*
 * Fills a FileVersion from build-time constants when asked about the running program. read()
 * decides whether a path is that program and hands over to readOwnModule(); both clear old values
 * before reporting failure.
 */
#include "foundation/FileVersion.h"

#include <filesystem>
#include <system_error>

#include "BuildVersion.h"

namespace Pelorvane {
namespace {

const char* const kOwnExecutable = "/proc/self/exe";

std::string ownFileName() {
  std::error_code ec;
  const auto target = std::filesystem::read_symlink(kOwnExecutable, ec);
  return ec ? std::string() : target.filename().string();
}

}  // namespace

void FileVersion::clear() {
  for (auto& text : texts_) text.clear();
  fileVersionParts_ = {};
  productVersionParts_ = {};
}

bool FileVersion::readOwnModule(const void* module) {
  clear();
  if (module != nullptr) return false;
  texts_[kCompanyName] = "Pelorvane";
  texts_[kFileDescription] = "Quayset";
  texts_[kFileVersion] = QUAYSET_VERSION_TEXT;
  texts_[kInternalName] = "Quayset";
  texts_[kOriginalFileName] = ownFileName();
  texts_[kProductName] = "Pelorvane Quayset";
  texts_[kProductVersion] = QUAYSET_VERSION_TEXT;
  texts_[kPrivateBuild] = QUAYSET_GIT_COMMIT;
  texts_[kSpecialBuild] = QUAYSET_BUILD_TEXT;
  // Build 7 of version 1.2.3 gives {7, 3, 2, 1}.
  fileVersionParts_ = {static_cast<uint16_t>(QUAYSET_BUILD_NUMBER), QUAYSET_VERSION_PATCH,
                       QUAYSET_VERSION_MINOR, QUAYSET_VERSION_MAJOR};
  productVersionParts_ = fileVersionParts_;
  return true;
}

bool FileVersion::read(const std::string& path) {
  std::error_code ec;
  // Compares file identity, not path text, so a symlink to the program matches; with `ec` a
  // missing path gives false instead of throwing.
  if (!path.empty() && std::filesystem::equivalent(path, kOwnExecutable, ec) && !ec) {
    return readOwnModule(nullptr);
  }
  clear();
  return false;
}

}  // namespace Pelorvane
