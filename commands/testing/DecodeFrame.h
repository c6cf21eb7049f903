// Runs a reply decoder on a frame built for a decoder test.
#pragma once

#include <vector>

#include "commands/testing/ReplyFrames.h"

namespace Pelorvane::testing {

template <typename Record>
int32_t decodeFrame(int32_t (*decoder)(const PeloBuf_s*, Record*), const ReplyFrame& frame,
                    Record& record) {
  std::vector<uint8_t> bytes = frame.bytes();
  PeloBuf_s view = viewOf(bytes);
  return decoder(&view, &record);
}

}  // namespace Pelorvane::testing
