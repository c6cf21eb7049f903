// Arbitrary bytes as one RUV message into the NMEA 2000 decoder: it must never read outside the
// message, and what it accepts must hold at most 224 data bytes, all taken from the message.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "link/RuvN2kDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught by the sanitizer.
  std::vector<uint8_t> bytes(data, data + size);
  const Pelorvane::PeloBuf_s message{size, size, 1000, size ? bytes.data() : nullptr};
  Pelorvane::N2KMsg_s out{};
  const int32_t rc = Pelorvane::decodeRuvN2kMessage(message, out);
  if (rc == 0) {
    bool ok = out.length <= Pelorvane::kN2kMaxData && out.length <= size && out.priority < 8 &&
              out.pgn < (1u << 18);
    if (ok && out.length > 0) {
      ok = std::search(bytes.begin(), bytes.end(), out.data, out.data + out.length) != bytes.end();
    }
    if (!ok) {
      std::fprintf(stderr, "decoder accepted an impossible message\n");
      std::abort();
    }
  } else if (rc != Pelorvane::ZVR_N2K_BAD_LENGTH && rc != Pelorvane::ZVR_NOT_N2K_FRAME) {
    std::fprintf(stderr, "decoder gave code %d\n", rc);
    std::abort();
  }
  return 0;
}
