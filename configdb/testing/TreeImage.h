// Test support: composes a configuration tree into an image the way the builder does, with a
// fixed time stamp, so that element tests see their records at the places a device reads them.
#pragma once

#include <cstdint>
#include <string>

#include "configdb/DBComponent.h"
#include "configdb/DBMemImage.h"

namespace Pelorvane::Testing {

inline constexpr uint64_t kTestTimestamp = 0x01DA6F0C12345678;

// The tree's name becomes `name`; the image's structure version goes into the version record
// (30030 when it is 0).
void composeImage(DBMemImage& image, DBComponent& root, uint32_t kind, const std::string& name,
                  uint32_t capacity = 8192);

}  // namespace Pelorvane::Testing
