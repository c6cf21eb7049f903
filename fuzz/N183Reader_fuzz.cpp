// Arbitrary bytes into the NMEA 0183 sentence reader; the first byte picks the reader's options.
// Checks what comes out: every message is a well-formed sentence message, writing it as a line and
// reading that back gives it unchanged, and reading the same input in other cuts (byte by byte,
// chunks the input chooses) gives the same messages, tag records, errors and counters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "link/StreamDeserialiser_N183.h"
#include "link/StreamSerialiser_N183.h"

namespace {

using Pelorvane::Fuzz::require;

using Bytes = std::vector<uint8_t>;

// Receives both messages and errors of one reader run. Everything is copied into plain vectors, so
// that runs can be compared by value after their readers are gone.
struct Collector : Pelorvane::IStreamDeserialiserCallback, Pelorvane::ITagBlockErrorObserver {
  std::vector<Bytes> messages;
  std::vector<Bytes> tags;
  std::vector<std::pair<int, char>> errors;
  void onMessage(const std::shared_ptr<Pelorvane::Ruv::RuvMessage>& m, uint32_t) override {
    const Pelorvane::PeloBuf_s& v = m->view();
    messages.emplace_back(v.data, v.data + v.length);
    // The tag record is kept as raw bytes, so a later comparison covers all of it, any padding
    // included.
    const auto* tag = reinterpret_cast<const uint8_t*>(&m->tag());
    tags.emplace_back(tag, tag + sizeof(Pelorvane::Ruv::RuvTagRecord));
  }
  void report(int code, char detail, Pelorvane::IEndpoint*) override {
    errors.emplace_back(code, detail);
  }
};

struct Run {
  Collector out;
  uint32_t delivered = 0, pending = 0;
};

// The chunk must be above zero whenever there is input, or the loop would never advance. The last
// chunk is cut to what remains.
Run readInChunks(const Pelorvane::N183ReaderOptions& options, const uint8_t* data, size_t size,
                 size_t chunk) {
  Run run;
  Pelorvane::StreamDeserialiser_N183 reader(nullptr, options, &run.out);
  for (size_t at = 0; at < size; at += chunk) {
    reader.deserialise(data + at, std::min(chunk, size - at), nullptr, &run.out);
  }
  run.delivered = reader.deliveredByteCount();
  run.pending = reader.pendingByteCount();
  return run;
}

bool sameRun(const Run& a, const Run& b) {
  return a.out.messages == b.out.messages && a.out.tags == b.out.tags &&
         a.out.errors == b.out.errors && a.delivered == b.delivered && a.pending == b.pending;
}

// Layout: 0x9D, a length byte, then the text, so a message of 20 bytes must carry the length 18.
// The address length counts the start character: in "$GPGGA," the comma is at index 8, giving 6.
void checkMessage(const Bytes& m) {
  require(m.size() >= 3 && m[0] == 0x9D, "not a sentence message");
  require(m[1] == m.size() - 2 && m.size() - 2 <= 254, "text length wrong or too long");
  require(m[2] == '$' || m[2] == '!', "text does not begin with a start character");
  const size_t comma = std::find(m.begin() + 2, m.end(), ',') - m.begin();
  require(comma < m.size() && comma - 2 >= 5 && comma - 2 <= 32, "address length");
  // Starts after the start character, which may not occur a second time.
  for (size_t i = 3; i < m.size(); ++i) {
    const uint8_t c = m[i];
    require(c >= 0x20 && c <= 0x7D && c != '*' && c != '\\' && c != '$' && c != '!',
            "character a sentence cannot hold");
  }
}

// Needs a message that passed checkMessage. The line is read back with default options, not those
// of the run that delivered it.
void checkRoundTrip(const Bytes& m) {
  Pelorvane::PeloBuf_s view{m.size(), m.size(), 0, const_cast<uint8_t*>(m.data())};
  Pelorvane::StreamSerialiser_N183 writer(1000, true);
  const auto line = writer.serialise(&view);
  require(line != nullptr, "a delivered sentence cannot be written again");
  const Run again = readInChunks({}, line->data(), line->size(), line->size());
  require(again.out.messages.size() == 1 && again.out.messages[0] == m, "round trip differs");
  require(again.delivered == line->size(), "delivered count differs from the line size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Bit 0, bit 1 and the upper six bits modulo 3 each pick an option: 0x0B gives 1, 1 and 2.
  const Pelorvane::N183ReaderOptions options{data[0] & 1, static_cast<uint8_t>((data[0] >> 1) & 1),
                                             (data[0] >> 2) % 3};
  ++data;
  --size;
  const Run whole = readInChunks(options, data, size, size ? size : 1);
  const Run single = readInChunks(options, data, size, 1);
  // The pointer has moved on, so this is the second input byte, and it is read only if there is
  // one. Chunks are 2 to 24 bytes long: a byte of 50 gives 6.
  const Run chunked = readInChunks(options, data, size, size ? data[0] % 23 + 2 : 1);
  require(sameRun(whole, single) && sameRun(whole, chunked), "result depends on how input is cut");
  require(whole.delivered <= size, "more delivered than read");
  for (const Bytes& m : whole.out.messages) {
    checkMessage(m);
    checkRoundTrip(m);
  }
  return 0;
}
