/*
 * Sets the capacity, the root's name and the version details before composing, since the composing
 * call is handed all of them.
 */
#include "configdb/testing/TreeImage.h"

#include "configdb/DBImageLayout.h"

namespace Pelorvane::Testing {

void composeImage(DBMemImage& image, DBComponent& root, uint32_t kind, const std::string& name,
                  uint32_t capacity) {
  image.setFixedImageCapacity(capacity);
  root.setName(name);
  DBVersionInfo version;
  version.timestamp = kTestTimestamp;
  // A structure version of 0 counts as unset and leaves DBVersionInfo's default.
  if (image.structureVersion() != 0) version.n2kVersionSupported = image.structureVersion();
  composeDatabaseImage(image, root, kind, version);
}

}  // namespace Pelorvane::Testing
