// What the BDTP reader delivers of a message that lost its last `lost` bytes on the way, the
// sender's checksum made to match so that only the length tells: the bytes that arrived, or
// nothing when the reader dropped the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/StreamDeserialiser_BDTP.h"
#include "link/StreamSerialiser_BDTP.h"

namespace Pelorvane::Testing {

inline std::vector<uint8_t> cutOnTheLine(std::vector<uint8_t> message, size_t lost) {
  message.resize(message.size() - lost);
  PeloBuf_s view{message.size(), message.size(), 0, message.data()};
  const std::unique_ptr<PeloBuf> frame = StreamSerialiser_BDTP().serialise(&view);
  struct Keep : IStreamDeserialiserCallback {
    std::vector<std::vector<uint8_t>> got;
    void onMessage(const std::shared_ptr<Ruv::RuvMessage>& m, uint32_t) override {
      got.emplace_back(m->view().data, m->view().data + m->view().length);
    }
  } keep;
  StreamDeserialiser_BDTP reader;
  reader.deserialise(frame->data(), frame->size(), nullptr, &keep);
  return keep.got.size() == 1 ? keep.got[0] : std::vector<uint8_t>{};
}

}  // namespace Pelorvane::Testing
