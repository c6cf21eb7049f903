// Arbitrary bytes into the BDTP reader. Checks what comes out: no message runs past the length its
// length field declares and a CAN frame (0xD0) fills it exactly, framing a message again and
// reading that back gives it unchanged,
// and reading the same input in other cuts (byte by byte, chunks the input chooses) gives the
// same messages and counters.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "link/StreamDeserialiser_BDTP.h"
#include "link/StreamSerialiser_BDTP.h"

namespace {

using Pelorvane::Fuzz::require;

using Bytes = std::vector<uint8_t>;

struct Collector : Pelorvane::IStreamDeserialiserCallback {
  std::vector<Bytes> messages;
  void onMessage(const std::shared_ptr<Pelorvane::Ruv::RuvMessage>& m, uint32_t) override {
    const Pelorvane::PeloBuf_s& v = m->view();
    messages.emplace_back(v.data, v.data + v.length);
  }
};

struct Run {
  Collector out;
  uint32_t delivered = 0, pending = 0, lengthErrors = 0;
};

Run readInChunks(const uint8_t* data, size_t size, size_t chunk) {
  Pelorvane::StreamDeserialiser_BDTP reader;
  Run run;
  for (size_t at = 0; at < size; at += chunk) {
    reader.deserialise(data + at, std::min(chunk, size - at), nullptr, &run.out);
  }
  run.delivered = reader.deliveredByteCount();
  run.pending = reader.pendingByteCount();
  run.lengthErrors = reader.lengthErrorCount();
  return run;
}

void checkWhole(const Bytes& m) {
  constexpr uint8_t kCanFrame = Pelorvane::StreamDeserialiser_BDTP::kFirstLongIdentifier;
  require(m.size() >= 2, "message shorter than its header");
  if (m[0] < kCanFrame) {
    require(m.size() <= m[1] + 2u, "message runs past its length byte");
    return;
  }
  require(m.size() >= 3, "long message shorter than its header");
  const size_t declared = m[1] | (m[2] << 8u);
  require(declared <= Pelorvane::StreamDeserialiser_BDTP::kMaxLongLength, "long message too long");
  require(m[0] == kCanFrame ? m.size() == declared : m.size() <= declared,
          "long message length mismatch");
}

void checkRoundTrip(const Bytes& m) {
  Pelorvane::PeloBuf_s view{m.size(), m.size(), 0, const_cast<uint8_t*>(m.data())};
  auto frame = Pelorvane::StreamSerialiser_BDTP().serialise(&view);
  require(frame != nullptr, "a delivered message cannot be framed again");
  const Run again = readInChunks(frame->data(), frame->size(), frame->size());
  require(again.out.messages.size() == 1 && again.out.messages[0] == m, "round trip differs");
  require(again.delivered == frame->size(), "raw count differs from the frame size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Run whole = readInChunks(data, size, size ? size : 1);
  const Run single = readInChunks(data, size, 1);
  const Run chunked = readInChunks(data, size, size ? data[0] % 23 + 2 : 1);
  for (const Run* other : {&single, &chunked}) {
    require(other->out.messages == whole.out.messages, "messages depend on how input is cut");
    require(other->delivered == whole.delivered && other->pending == whole.pending &&
                other->lengthErrors == whole.lengthErrors,
            "counters depend on how input is cut");
  }
  for (const Bytes& m : whole.out.messages) {
    checkWhole(m);
    checkRoundTrip(m);
  }
  return 0;
}
