// Shared NMEA 2000 messages made in storage that is used again: each message and its shared
// count live in one block of the pool, and the block comes back to the pool when the last holder
// lets the message go (the data pump, a list row, a browser's copy), on whatever thread that is.
// So a steady stream of received messages, whose old ones the message history lets go as new
// ones come, costs no heap allocation a message once the pool has grown to the history's size.
// The pool grows in chunks and gives its storage back only when it and every message made from
// it are gone. Any thread may make messages.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane::Quayset {

class N2kMessagePool {
 public:
  // Blocks added each time the pool runs dry.
  static constexpr size_t kChunk = 256;

  N2kMessagePool();

  // A message holding a copy of the record (as N2KMsg(record) makes it).
  std::shared_ptr<N2KMsg> make(const N2KMsg_s& record);

  // Blocks made so far, and those waiting to be used again.
  size_t blocks() const;
  size_t freeBlocks() const;

 private:
  struct Storage;
  template <class T>
  class Allocator;

  const std::shared_ptr<Storage> storage_;
};

}  // namespace Pelorvane::Quayset
