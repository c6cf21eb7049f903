// Runs a reply decoder on a frame built with ReplyFrame, for decoder tests.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/testing/ReplyFrames.h"

namespace Pelorvane::testing {

template <typename Record>
int32_t decodeReply(int32_t (*decoder)(const PeloBuf_s*, Record*), const ReplyFrame& frame,
                    Record& record) {
  std::vector<uint8_t> bytes = frame.bytes();
  const PeloBuf_s view = viewOf(bytes);
  return decoder(&view, &record);
}

}  // namespace Pelorvane::testing
