/*
 * Replaces the held image copy and its two record views together, so that no view outlives the
 * bytes it points into.
 */
#include "configdb/DBAccess.h"

#include <algorithm>
#include <cstring>

#include "configdb/DBRecordKeys.h"

namespace Pelorvane {

void DBAccess::load(const uint8_t* bytes, size_t n) {
  // Frees the present copy first, so `bytes` must not point into it.
  release();
  if (bytes == nullptr) n = 0;
  allocated_ = std::max(n, kMinimumAllocation);
  image_ = std::make_unique<uint8_t[]>(allocated_);
  std::memset(image_.get(), 0xFF, allocated_);
  if (n > 0) std::memcpy(image_.get(), bytes, n);
  // The views get n, not the allocated size, which keeps the 0xFF filling out of them.
  size_ = n;
  sentenceViewOf(sentences_, image_.get(), size_, kDbKindTranslate);
  pgnViewOf(pgns_, image_.get(), size_, kDbKindTranslate);
}

void DBAccess::release() {
  clearRecordView(sentences_);
  clearRecordView(pgns_);
  image_.reset();
  size_ = 0;
  allocated_ = 0;
}

}  // namespace Pelorvane
