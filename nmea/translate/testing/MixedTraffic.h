// Test and benchmark support: a gateway configuration of 20 PGNs (received and transmitted) and
// a mixed stream of NMEA 2000 messages over them and a few others, as a busy bus would carry.
#pragma once

#include <cstdint>
#include <vector>

#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/translate/DBRecordView.h"
#include "nmea/translate/testing/ImageBuilder.h"

namespace Pelorvane::testing {

inline constexpr uint32_t kTwentyPgns[20] = {126992, 127245, 127250, 127251, 127257, 127258, 127488,
                                             127489, 127505, 127508, 128259, 128267, 128275, 129025,
                                             129026, 129029, 129283, 129284, 129540, 130306};

inline void addTwentyPgns(PgnImageBuilder& image) {
  for (uint32_t pgn : kTwentyPgns) {
    const PgnEntry* entry = findPgnEntry(pgn);
    const uint32_t period = getTxPeriodMs(entry);
    image.linkedPgn(pgn, kPgnReceive | kPgnTransmit | getDefaultPriority(entry),
                    static_cast<uint16_t>(period < 100 || period >= kNotPeriodic ? 1000 : period));
  }
}

// Messages of the 20 PGNs from four sources with two instances each, then two PGNs the image
// does not hold. Data bytes follow a fixed pattern; 129540 carries twelve satellites.
inline std::vector<N2KMsg_s> mixedTraffic() {
  std::vector<N2KMsg_s> messages;
  uint32_t seed = 1;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  const uint32_t others[] = {130311, 127493};
  for (uint8_t source : {0x10, 0x23, 0x30, 0x41}) {
    for (uint8_t instance = 0; instance < 2; ++instance) {
      for (uint32_t pgn : kTwentyPgns) {
        N2KMsg_s m{};
        m.pgn = pgn;
        m.source = source;
        m.destination = 255;
        m.priority = 3;
        const PgnEntry* entry = findPgnEntry(pgn);
        m.length = entry->length <= kN2kMaxData ? entry->length : 40;
        for (uint32_t i = 0; i < m.length; ++i) m.data[i] = next();
        if (entry->instanceOffset < m.length) m.data[entry->instanceOffset] = instance;
        if (pgn == 129540) {
          m.data[2] = 12;
          m.length = 3 + 12 * 12;
          for (uint32_t s = 0; s < 12; ++s) {
            uint8_t* sat = m.data + 3 + s * 12;
            for (uint32_t i = 0; i < 12; ++i) sat[i] = next();
            sat[0] = static_cast<uint8_t>(1 + s * 7 % 90);
            sat[11] = static_cast<uint8_t>(0xF0 | (s % 3 == 0 ? 2 : 1));
          }
        }
        messages.push_back(m);
      }
      for (uint32_t pgn : others) {
        N2KMsg_s m{};
        m.pgn = pgn;
        m.source = source;
        m.destination = 255;
        m.length = 8;
        for (uint32_t i = 0; i < m.length; ++i) m.data[i] = next();
        messages.push_back(m);
      }
    }
  }
  return messages;
}

}  // namespace Pelorvane::testing
