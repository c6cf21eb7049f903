// A copy of a translation image (kind 0x10001) with its sentence and PGN views: the one way the
// translation engine and the transmit-load estimate read an image. The views point into the
// copy, so they stay valid until the next load or release. One thread changes an access; any
// number may read one that does not change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "configdb/DBRecordWalkers.h"
#include "nmea/translate/DBRecordView.h"

namespace Pelorvane {

class DBAccess : public IDBAccess {
 public:
  static constexpr size_t kMinimumAllocation = 8192;

  // Empty: no image, both views cleared.
  DBAccess() = default;
  DBAccess(const DBAccess&) = delete;
  DBAccess& operator=(const DBAccess&) = delete;
  ~DBAccess() override = default;

  // Drops the previous copy, copies the n bytes into at least 8192 bytes (the rest 0xFF) and
  // makes both views over the n bytes.
  void load(const uint8_t* bytes, size_t n);
  void release();

  const uint8_t* imageData() const { return image_.get(); }
  uint32_t imageSize() const override { return static_cast<uint32_t>(size_); }
  // Bytes held for the copy.
  size_t allocated() const { return allocated_; }
  DBPgnView pgnView() const override { return pgns_.records; }
  DBSentenceView sentenceView() const override { return sentences_.records; }
  int pgnCount() const { return static_cast<int>(pgns_.records.recordCount); }
  const PgnRecordView& pgnRecordView() const { return pgns_; }
  const SentenceRecordView& sentenceRecordView() const { return sentences_; }

 private:
  std::unique_ptr<uint8_t[]> image_;
  size_t size_ = 0;
  size_t allocated_ = 0;
  SentenceRecordView sentences_;
  PgnRecordView pgns_;
};

// Holds one access loaded from the bytes it was made with.
class DBAccessBuilder {
 public:
  DBAccessBuilder(const uint8_t* bytes, size_t n) { access_.load(bytes, n); }
  virtual ~DBAccessBuilder() = default;
  const DBAccess& getAccess() const { return access_; }

 private:
  DBAccess access_;
};

}  // namespace Pelorvane
