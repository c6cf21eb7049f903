/*
 * Answers a gateway's command set from a state held in memory. replyTo lets the base device answer
 * first and passes a command it leaves unanswered to answerCatalogue, which reads the payload,
 * changes the state where the request carries new values, and replies with what then holds. Long
 * tables go out through listReply in chunks. The setters arrange awkward behaviour for a client to
 * cope with, such as lost, late or reordered messages and refused rates. One mutex guards all
 * this; listReply, pgnListReplies and answerCatalogue leave taking it to their caller.
 */
#include "simulator/CatalogGateway.h"

#include <algorithm>

#include "simulator/LeBytes.h"

namespace Pelorvane::Simulator {
namespace {

constexpr int32_t kBadRequest = -1139;
constexpr uint32_t kProductWhole = 17;
// As the session rate of command 0x17: use the store rate for the running session as well.
constexpr uint32_t kAdoptSentinel = 0xFFFFFFFC;
// As the session rate of command 0x17: leave the running session's rate alone.
constexpr uint32_t kSessionNotGiven = 0xFFFFFFFF;
constexpr uint8_t kLeaveAsIs = 0xFF;

using Content = LeBytes;

// Request fields read by offset into the payload; a missing byte reads as 0.
struct Payload {
  // Refers to the caller's bytes, so a Payload must not outlive the vector it was made from.
  const std::vector<uint8_t>& p;
  uint8_t u8(size_t at) const { return at < p.size() ? p[at] : 0; }
  uint32_t u32(size_t at) const {
    // Lowest byte first, so the bytes 10 27 (hex) with nothing after them read as 0x2710, or
    // 10000. The top byte is widened before the shift to keep it out of an int's sign bit.
    return u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 | static_cast<uint32_t>(u8(at + 3)) << 24;
  }
  std::vector<uint8_t> bytes(size_t at, size_t n) const {
    // A range that starts past the end gives nothing, and one that runs over it is cut short, so a
    // length byte in a request can claim more than was sent.
    if (at >= p.size()) return {};
    return {p.begin() + static_cast<long>(at),
            p.begin() + static_cast<long>(std::min(p.size(), at + n))};
  }
};

}  // namespace

GatewayState::GatewayState()
    : pcodes{1, 0, 1},
      dupDelete{0, 1, 1},
      ports{{.statusIndex = 0,
             .baudPort = 0,
             .mediaType = 0,
             .protocol = 1,
             .sessionBaud = 250000,
             .storeBaud = 250000,
             .name = "CAN"},
            {.statusIndex = 1,
             .baudPort = 1,
             .mediaType = 1,
             .protocol = 2,
             .sessionBaud = 115200,
             .storeBaud = 115200,
             .name = "HOST"},
            {.statusIndex = 2,
             .baudPort = 2,
             .mediaType = 1,
             .protocol = 3,
             .sessionBaud = 4800,
             .storeBaud = 4800,
             .name = "NMEA0183"},
            {.statusIndex = 3,
             .baudPort = 3,
             .mediaType = 1,
             .protocol = 3,
             .sessionBaud = 38400,
             .storeBaud = 38400,
             .name = "AIS"},
            {.mediaType = 4, .protocol = 4, .name = "WIFI"}},
      channels{{.id = 1, .unitType = 0, .rangeMin = 0, .rangeMax = 32000000, .name = "Supply"},
               {.id = 4,
                .unitType = 2,
                .flags = 0x0F,
                .rangeMin = 0,
                .rangeMax = 300000000,
                .paired = 5,
                .adc = 2,
                .name = "Oil pressure send"},
               {.id = 5,
                .unitType = 1,
                .flags = 0x09,
                .rangeMin = -20000,
                .rangeMax = 20000,
                .paired = 4,
                .adc = 3,
                .name = "Oil pressure"},
               {.id = 9,
                .unitType = 3,
                .exponent = 0,
                .rangeMin = 0,
                .rangeMax = 10000,
                .name = "Tacho"}},
      pgnLists{.supported = {{0, 59392},
                             {1, 59904},
                             {2, 60928},
                             {3, 126208},
                             {4, 126464},
                             {5, 126720},
                             {6, 126996},
                             {7, 127250},
                             {8, 127488}},
               .rx = {{0, 3}, {1, 1}, {2, 0}, {3, 3}, {4, 2}},
               .tx = {{.index = 0, .priority = 2, .rateMs = 100},
                      {.index = 1, .priority = 3, .rateMs = 1000},
                      {.index = 2, .priority = 6, .rateMs = 0},
                      {.index = 3, .priority = 7, .rateMs = 2500}}},
      rxEnables{{127250, {.enabled = 1, .mask = 0x3F00FFFF}}},
      txEnables{{127488, {.enabled = 1, .periodMs = 100, .priority = 2}}} {
  // Marks both ends of the bitmaps: the four lowest bits of the first byte of page 0 and the top
  // bit of the last byte of page 1.
  pgnLists.txPage0[0] = 0x0F;
  pgnLists.txPage1[31] = 0x80;
}

CatalogGateway::CatalogGateway() = default;

// Runs while the state and maps that replyTo uses still exist; by the time a base destructor ran,
// they would be gone.
CatalogGateway::~CatalogGateway() { shutdown(); }

GatewayState CatalogGateway::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void CatalogGateway::setState(const GatewayState& state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

void CatalogGateway::setListChunk(size_t entries) {
  std::lock_guard lock(mutex_);
  // At least one entry per message, since with 0 the loop in listReply would never get past the
  // first entry.
  chunk_ = std::max<size_t>(entries, 1);
}

void CatalogGateway::dropLastMessage(uint8_t command, size_t times) {
  std::lock_guard lock(mutex_);
  // Sets the number of replies still to be cut short and replaces what was left of an earlier
  // count.
  drops_[command] = times;
}

void CatalogGateway::holdLastMessage(uint8_t command, size_t times) {
  std::lock_guard lock(mutex_);
  holds_[command] = times;
}

void CatalogGateway::setTxBitmapsFirst(bool first) {
  std::lock_guard lock(mutex_);
  bitmapsFirst_ = first;
}

void CatalogGateway::setProductPartsReversed(bool reversed) {
  std::lock_guard lock(mutex_);
  partsReversed_ = reversed;
}

void CatalogGateway::setProductVariant(uint32_t variant) {
  std::lock_guard lock(mutex_);
  productVariant_ = variant;
}

void CatalogGateway::refuseAdoptSentinel(int32_t error) {
  std::lock_guard lock(mutex_);
  adoptSentinelError_ = error;
}

void CatalogGateway::refuseBaudRate(uint32_t rate, int32_t error) {
  std::lock_guard lock(mutex_);
  // Error 0 lifts the refusal for this rate, so the map holds just the rates that are refused.
  if (error == 0) {
    refusedRates_.erase(rate);
  } else {
    refusedRates_[rate] = error;
  }
}

void CatalogGateway::refuseStreamAll(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseStreamAll_ = refuse;
}

bool CatalogGateway::sendAnalogueSamples() {
  constexpr uint8_t kSampleReport = 0xF3;
  std::vector<Message> reports;
  {
    std::lock_guard lock(mutex_);
    // Counts every call, even one with nothing armed, and wraps from 255 to 0 in the report.
    const uint8_t n = ++sampleNumber_;
    // Values that tell the channel and the round apart.
    auto report = [&](uint8_t id, uint8_t ifeed, uint8_t flags) {
      Content c;
      c.u8(id).u8(n).u8(ifeed).u8(flags);
      // For channel 4 in round 2 the first group is 4002, 10, 400, 401, the second 8002, 20, 800,
      // 801, and the last value 50004.
      c.u32(1000u * id + n).u32(10).u32(100u * id).u32(100u * id + 1);
      c.u32(2000u * id + n).u32(20).u32(200u * id).u32(200u * id + 1);
      c.u32(50000u + id);
      reports.push_back(reply(kSampleReport, c.bytes));
    };
    if (armedAll_) {
      for (const SimChannel& ch : state_.channels) {
        // Flag bit 0x10 keeps a channel out of stream-all; it can still be armed by its own id
        // below. A channel armed both ways is reported twice in a round.
        if ((ch.flags & 0x10) == 0) report(ch.id, 0, 0x07);
      }
    }
    for (uint8_t id : armedChannels_) report(id, 0, 0x07);
    for (uint8_t g : armedGauges_) report(g, 1, 0x0F);
  }
  // Sent after the lock is released. With nothing armed the result is false and nothing is sent.
  return !reports.empty() && sendMessages(reports);
}

std::vector<Message> CatalogGateway::replyTo(uint8_t command, const Message& request) {
  std::lock_guard lock(mutex_);
  std::vector<Message> out;
  // Any other variant gets a single message holding just the variant number, in place of the base
  // device's product information.
  if (command == kProductInfo && productVariant_ != kProductWhole) {
    out.push_back(reply(command, Content().u32(productVariant_).bytes, 0, 6));
  } else {
    out = GatewayDevice::replyTo(command, request);
    if (command == kProductInfo && partsReversed_) std::reverse(out.begin(), out.end());
  }
  if (out.empty()) {
    // The catalogue's payload starts after the first three bytes of the request; a shorter request
    // gives an empty payload, which most commands take as a read.
    const std::vector<uint8_t> payload(request.begin() + std::min<size_t>(3, request.size()),
                                       request.end());
    out = answerCatalogue(command, payload);
  }
  // Dropping comes before holding. With both set for a reply of three messages, the third is lost
  // and the second is held.
  if (auto it = drops_.find(command); it != drops_.end() && it->second > 0 && !out.empty()) {
    --it->second;
    out.pop_back();
  }
  // Taken out before this reply may store its own held message; the other way round, that message
  // would come straight back instead of waiting for the next request.
  auto late = held_.extract(command);
  if (auto it = holds_.find(command); it != holds_.end() && it->second > 0 && !out.empty()) {
    --it->second;
    held_[command] = out.back();
    out.pop_back();
  }
  // The late message leads the next reply to the same command, even if that reply has nothing of
  // its own.
  if (late) out.insert(out.begin(), late.mapped());
  return out;
}

std::vector<Message> CatalogGateway::listReply(uint8_t command, uint32_t structure,
                                               const std::vector<uint8_t>& listHeader,
                                               uint8_t total,
                                               const std::vector<std::vector<uint8_t>>& entries) {
  // Zero is skipped when the number wraps. All the messages of one list carry the same number,
  // which ties them together.
  if (++transfer_ == 0) transfer_ = 1;
  std::vector<Message> out;
  size_t first = 0;
  // Each message gives the total, the index of its first entry and its count: nine entries in
  // chunks of four go out as 0 and 4, 4 and 4, 8 and 1. The body runs at least once, so an empty
  // list still gets a message with total 0.
  do {
    const size_t count = std::min(chunk_, entries.size() - first);
    Content c;
    c.u8(transfer_).u32(structure).raw(listHeader).u8(total).u8(static_cast<uint8_t>(first));
    c.u8(static_cast<uint8_t>(count));
    for (size_t k = 0; k < count; ++k) c.raw(entries[first + k]);
    out.push_back(reply(command, c.bytes));
    first += count;
  } while (first < entries.size());
  return out;
}

std::vector<Message> CatalogGateway::pgnListAnswer(uint8_t command, const PgnLists& lists) {
  // The entry point for callers that do not hold the mutex; answerCatalogue holds it already and
  // calls pgnListReplies directly.
  std::lock_guard lock(mutex_);
  return pgnListReplies(command, lists);
}

std::vector<Message> CatalogGateway::pgnListReplies(uint8_t command, const PgnLists& lists) {
  std::vector<std::vector<uint8_t>> entries;
  if (command == 0x40) {
    for (const auto& [index, pgn] : lists.supported) {
      // A PGN takes three bytes, the low 16 bits and then the rest: 126208 is 0x1ED00 and goes out
      // as 0xED00 and 0x01.
      entries.push_back(Content().u8(index).u16(pgn & 0xFFFF).u8(pgn >> 16 & 0xFF).bytes);
    }
    return listReply(command, 0x1100, Content().u16(lists.databaseVersion).bytes,
                     static_cast<uint8_t>(entries.size()), entries);
  }
  if (command == 0x4E) {
    for (const auto& [index, mask] : lists.rx) entries.push_back({index, mask});
    return listReply(command, 0x1101, {}, static_cast<uint8_t>(entries.size()), entries);
  }
  for (const SimTxEntry& e : lists.tx) {
    entries.push_back(Content().u8(e.index).u8(e.priority).u16(e.rateMs).bytes);
  }
  std::vector<Message> out =
      listReply(command, 0x1102, {}, static_cast<uint8_t>(entries.size()), entries);
  Content bitmaps;
  // Reuses the transfer number that listReply has just set, so the bitmaps belong to the same
  // transfer as the entries. They must therefore be built after that call, even when they are sent
  // first.
  bitmaps.u8(transfer_).u32(0x1103).u8(32);
  for (uint8_t b : lists.txPage0) bitmaps.u8(b);
  bitmaps.u8(32);
  for (uint8_t b : lists.txPage1) bitmaps.u8(b);
  const Message m = reply(command, bitmaps.bytes);
  if (bitmapsFirst_) {
    out.insert(out.begin(), m);
  } else {
    out.push_back(m);
  }
  return out;
}

std::vector<Message> CatalogGateway::answerCatalogue(uint8_t command,
                                                     const std::vector<uint8_t>& payload) {
  // Refers to payload, which stays alive for the whole call. Cases that fill c and break share the
  // reply at the end; the others return their own.
  const Payload in{payload};
  GatewayState& s = state_;
  const bool isSet = !payload.empty();
  Content c;
  switch (command) {
    case 0x00:  // re-initialise: stored baud rates take effect
      for (SimPort& p : s.ports) p.sessionBaud = p.storeBaud;
      [[fallthrough]];
    case 0x01:
    case 0x02:
    case 0x4B:
    case 0x77:
    case 0x78:
      return {reply(command, {})};
    case 0x13:
    case 0x14: {
      std::vector<uint8_t>& states = command == 0x13 ? s.pcodes : s.dupDelete;
      if (isSet) {
        // The first byte is the number of states that follow. With states 1 0 1, a payload of 03
        // FF 01 00 gives 1 1 0, because FF keeps the old value. The list takes the length of what
        // was sent.
        std::vector<uint8_t> set = in.bytes(1, in.u8(0));
        for (size_t i = 0; i < set.size() && i < states.size(); ++i) {
          if (set[i] == kLeaveAsIs) set[i] = states[i];
        }
        states = set;
      }
      return {reply(command, portStatesContent(states))};
    }
    case 0x15:
      if (isSet) s.totalSeconds = in.u32(0);
      c.u32(s.totalSeconds);
      break;
    case 0x17: {
      auto port = std::find_if(s.ports.begin(), s.ports.end(),
                               [&](const SimPort& p) { return p.baudPort == in.u8(0); });
      if (port == s.ports.end()) return {reply(command, {}, kBadRequest)};
      // Reads the port's rates when called, not when defined, so a call after the assignments
      // below reports the new ones.
      const auto answer = [&](int32_t error) {
        return std::vector<Message>{
            reply(command,
                  portBaudContent(static_cast<uint8_t>(s.ports.size()), in.u8(0), port->protocol,
                                  port->sessionBaud, port->storeBaud),
                  error)};
      };
      // The port byte and two 32-bit rates make nine bytes; anything shorter only reads.
      if (payload.size() >= 9) {
        const uint32_t session = in.u32(1);
        const uint32_t store = in.u32(5);
        // A refusal carries the rates still in force, as every reply of this command does.
        if (session == kAdoptSentinel && adoptSentinelError_ != 0) return answer(adoptSentinelError_);
        // Looked up by the store rate, whatever the session rate is. Both refusals come before the
        // first assignment, so a refused request changes neither rate.
        if (auto refused = refusedRates_.find(store); refused != refusedRates_.end()) {
          return answer(refused->second);
        }
        // With a store rate of 9600, the adopt value sets both rates to 9600. The not-given value
        // changes just the stored one, which the session takes over at the next command 0x00.
        if (session == kAdoptSentinel) {
          port->sessionBaud = store;
        } else if (session != kSessionNotGiven) {
          port->sessionBaud = session;
        }
        port->storeBaud = store;
      }
      return answer(0);
    }
    case 0x18:
    case 0x19:
      // Echoes the bytes; the state is not touched.
      c.u8(in.u8(0)).raw(in.bytes(1, in.u8(0)));
      break;
    case 0x1A: {
      const uint32_t variant = in.u32(0);
      const uint8_t k = in.u8(4);
      const std::vector<uint8_t> key = in.bytes(5, k);
      const auto entry = std::make_pair(variant, key);
      // A value length after the key makes this a write, even when that length is 0. With a
      // two-byte key in bytes 5 and 6, the length is byte 7 and the value starts at byte 8.
      if (payload.size() > 5u + k) s.keyValues[entry] = in.bytes(6 + k, in.u8(5 + k));
      const auto it = s.keyValues.find(entry);
      // A key that was never written reads as an empty value, not as an error.
      const std::vector<uint8_t> value =
          it == s.keyValues.end() ? std::vector<uint8_t>{} : it->second;
      c.u32(variant).u8(k).raw(key).u8(static_cast<uint8_t>(value.size())).raw(value);
      break;
    }
    case 0x1B: {
      std::vector<std::vector<uint8_t>> entries;
      for (size_t i = 0; i < s.ports.size(); ++i) {
        const SimPort& p = s.ports[i];
        Content e;
        e.u8(static_cast<uint8_t>(i)).u8(p.statusIndex).u8(p.baudPort).u8(p.mediaType);
        e.u8(p.protocol).u8(p.capabilities).u32(p.sessionBaud).u32(p.storeBaud).name(p.name, 8);
        entries.push_back(e.bytes);
      }
      return listReply(command, 0x1104, {}, static_cast<uint8_t>(entries.size()), entries);
    }
    case 0x40:
    case 0x4E:
    case 0x4F:
      return pgnListReplies(command, s.pgnLists);
    case 0x42:
      if (isSet) {
        if (in.u8(0) != 0xFF) s.preferredAddress = in.u8(0);
        // Replaces the low four bits and keeps the high four: 0xC0 with a new value of 5 becomes
        // 0xC5. As with the other two fields, 0xFF leaves it alone.
        if (in.u8(1) != 0xFF) s.name[7] = (s.name[7] & 0xF0) | (in.u8(1) & 0x0F);
        if (in.u8(2) != 0xFF) s.name[4] = in.u8(2);
      }
      return {reply(command, canConfigContent({.preferredAddress = s.preferredAddress,
                                               .name = s.name,
                                               .previousAddress = s.previousAddress,
                                               .currentAddress = s.currentAddress,
                                               .addressClaimed = s.addressClaimed}))};
    case 0x43:
    case 0x44:
    case 0x45: {
      std::string& text = s.canInfo[command - 0x43];
      // The text of 0x45 is read-only: a payload sent with it is ignored and the current text
      // returned.
      if (isSet && command != 0x45) {
        const uint8_t length = in.u8(0);
        // The length counts the two bytes in front of the text, so 7 means five characters. A
        // length below 2 clears the text.
        const std::vector<uint8_t> t = in.bytes(2, length >= 2 ? length - 2u : 0u);
        text.assign(t.begin(), t.end());
      }
      return {reply(command, canInfoContent(text))};
    }
    case 0x46: {
      // Asking about an unknown PGN adds an entry with default values, so a read can grow the map.
      SimRxEnable& e = s.rxEnables[in.u32(0)];
      // Five bytes change the enable flag alone; nine change the mask too.
      if (payload.size() >= 5) e.enabled = in.u8(4) != 0;
      if (payload.size() >= 9) e.mask = in.u32(5);
      c.u32(in.u32(0)).u8(e.enabled).u32(e.mask);
      break;
    }
    case 0x47: {
      SimTxEnable& e = s.txEnables[in.u32(0)];
      // Needs all nine bytes, unlike 0x46, where the flag can be set by itself. The priority is
      // reported but cannot be set here.
      if (payload.size() >= 9) {
        e.enabled = in.u8(4) != 0;
        e.periodMs = in.u32(5);
      }
      c.u32(in.u32(0)).u8(e.enabled).u32(e.periodMs).u8(e.priority);
      break;
    }
    case 0x4A:
    case 0x4C: {
      const uint8_t list = in.u8(0);
      if (list > 2) return {reply(command, {}, kBadRequest)};
      // List 0 is receive, 1 transmit and 2 both. 0x4A empties the chosen lists and 0x4C puts back
      // the defaults.
      if (list != 1) {
        s.pgnLists.rx = command == 0x4A ? decltype(s.pgnLists.rx){} : defaults_.pgnLists.rx;
      }
      if (list != 0) {
        s.pgnLists.tx = command == 0x4A ? decltype(s.pgnLists.tx){} : defaults_.pgnLists.tx;
      }
      c.u8(list);
      break;
    }
    case 0x4D:
      // The two list sizes are refreshed on each request; the other parameters are reported as the
      // state holds them.
      s.listParams[0] = static_cast<uint16_t>(s.pgnLists.rx.size());
      s.listParams[4] = static_cast<uint16_t>(s.pgnLists.tx.size());
      for (uint16_t v : s.listParams) c.u16(v);
      c.u8(s.listsSynchronised).u8(s.storeSynchronised);
      break;
    case 0x60:
    case 0x61: {
      auto ch = std::find_if(s.channels.begin(), s.channels.end(),
                             [&](const SimChannel& x) { return x.id == in.u8(0); });
      if (ch == s.channels.end()) return {reply(command, {}, kBadRequest)};
      // Both commands share this code through a reference to the field they set, so the reply
      // shows the value after any change.
      uint8_t& value = command == 0x60 ? ch->range : ch->feedLevel;
      if (payload.size() >= 2) value = in.u8(1);
      c.u8(ch->id).u8(value);
      break;
    }
    case 0x62: {
      const uint8_t type = in.u8(0);
      const uint8_t id = in.u8(1);
      const bool on = in.u8(2) != 0;
      // Refuses switching stream-all off as well as on, and leaves what is armed as it was.
      if (type == 3 && refuseStreamAll_) return {reply(command, {}, kBadRequest)};
      if (type == 0) {
        // The casts give both branches the same type, as insert and erase return different ones.
        // Arming twice or disarming an unknown id changes nothing.
        on ? (void)armedChannels_.insert(id) : (void)armedChannels_.erase(id);
      } else if (type == 2) {
        on ? (void)armedGauges_.insert(id) : (void)armedGauges_.erase(id);
      } else if (type == 3) {
        armedAll_ = on;
      }
      c.u8(in.u8(0)).u8(in.u8(1)).u8(in.u8(2));
      // Stream-all answers with one sample byte, or 0 if there are none; the other types answer
      // with the whole list.
      if (in.u8(0) == 3) {
        c.u8(s.sampleBytes.empty() ? 0 : s.sampleBytes[0]);
      } else {
        c.raw(s.sampleBytes);
      }
      break;
    }
    case 0x63: {
      std::vector<std::vector<uint8_t>> entries;
      for (const SimChannel& ch : s.channels) {
        Content e;
        e.u8(ch.id).u8(ch.unitType).u8(ch.flags).u8(static_cast<uint8_t>(ch.exponent));
        e.u32(static_cast<uint32_t>(ch.rangeMin)).u32(static_cast<uint32_t>(ch.rangeMax));
        e.u8(ch.paired).u8(ch.adc).name(ch.name, 16);
        entries.push_back(e.bytes);
      }
      return listReply(command, 0x1105, {}, static_cast<uint8_t>(entries.size()), entries);
    }
    case 0x70:
      c.u8(s.jigLidOpen);
      break;
    case 0x71:
    case 0x72:
    case 0x73:
    case 0x74: {
      // The order must match commands 0x71 to 0x74, which index it directly. 0x75 and 0x76 read
      // back the fourth and second switch.
      uint8_t* switches[] = {&s.usbCurrentLimit, &s.usbVbus, &s.usbDataLines,
                             &s.usbOverCurrentSense};
      *switches[command - 0x71] = in.u8(0);
      return {reply(command, {})};
    }
    case 0x75:  // normal unless over-current is simulated
      c.u8(s.usbOverCurrentSense);
      break;
    case 0x76:  // the hub port is powered while VBUS is enabled
      c.u8(s.usbVbus);
      break;
    case 0x79: {
      const std::vector<uint8_t> bytes = in.bytes(1, in.u8(0));
      // Written bytes queue up at the end and 0x7A takes them from the front, so the bus works as
      // a loopback.
      s.i2cBus.insert(s.i2cBus.end(), bytes.begin(), bytes.end());
      return {reply(command, {})};
    }
    case 0x7A: {
      // Never takes more than is queued: after writing 01 02 03, a read of two returns 01 02, and
      // a read of five then returns a count of 1 and 03.
      const size_t n = std::min<size_t>(in.u8(0), s.i2cBus.size());
      c.u8(static_cast<uint8_t>(n))
          .raw({s.i2cBus.begin(), s.i2cBus.begin() + static_cast<long>(n)});
      // Removed after the copy into the reply, so each byte is read once.
      s.i2cBus.erase(s.i2cBus.begin(), s.i2cBus.begin() + static_cast<long>(n));
      break;
    }
    default:
      // No message at all for an unknown command, as opposed to the error reply a known command
      // gives for a bad request.
      return {};
  }
  return {reply(command, c.bytes)};
}

}  // namespace Pelorvane::Simulator
