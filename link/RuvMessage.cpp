#include "link/RuvMessage.h"

namespace Pelorvane::Ruv {

RuvMessage::RuvMessage(uint64_t capacity, IEndpoint* context)
    : buffer_(capacity), context_(context) {}

RuvMessage::RuvMessage(std::unique_ptr<PeloBuf> buffer, IEndpoint* context) : context_(context) {
  if (buffer == nullptr) return;
  PeloBuf_s& from = buffer->body();
  buffer_.body() = from;
  from = PeloBuf_s{0, 0, 0, nullptr};
}

RuvMessage::RuvMessage(const PeloBuf_s& view, IEndpoint* context)
    : buffer_(view.data, view.data ? view.length : 0, view.data ? view.length : 0),
      context_(context) {
  buffer_.setTimestamp(view.timestamp);
}

bool RuvMessage::prepare(uint64_t capacity, uint32_t tick) {
  PeloBuf_s& body = buffer_.body();
  body.length = 0;
  if (body.capacity < capacity && buffer_.reserve(capacity) != ZVR_OK) return false;
  body.timestamp = tick;
  context_ = nullptr;
  tag_ = RuvTagRecord{};
  logState_ = RuvLogDecodeState{};
  return true;
}

}  // namespace Pelorvane::Ruv
