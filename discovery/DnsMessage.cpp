/*
 * Writes queries as big-endian words and length-prefixed labels, and walks received datagrams
 * through their questions and answers. One position is passed by reference from read to read, so
 * each starts where the last one ended; the first failure stops the walk and becomes the message's
 * error. Record data is rendered from a copy of that position, and the walk then moves on by the
 * data length the record declares, whatever the rendering consumed. The sections after the answers
 * are not read.
 */
#include "discovery/DnsMessage.h"

#include <algorithm>
#include <cstdio>

namespace Pelorvane::Discovery {
namespace {

constexpr uint16_t kClassIn = 1;
constexpr uint16_t kFlagResponse = 0x8000;
constexpr size_t kMaxLabel = 63;
// Both top bits set mark a pointer, while label lengths stop at 63, so a byte from 64 to 191 is
// neither.
constexpr uint8_t kPointerMark = 0xC0;
constexpr size_t kQueryReserve = 1500;

void putU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}

// Reads of the received bytes. The first failure is kept; later reads return zeros and leave the
// position alone, so a caller checks `failed()` once after a group of reads.
class Reader {
 public:
  // Keeps a reference, and take returns pointers into the vector, so the bytes must outlive the
  // reader and must not be resized while it is in use.
  Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  void fail(const char* text) {
    if (error_.empty()) error_ = text;
  }
  // Testing the position first keeps the subtraction from wrapping, and no sum is formed that
  // could overflow. With 14 bytes and position 12, two more bytes pass and three fail.
  bool has(size_t pos, size_t n) const { return pos <= bytes_.size() && n <= bytes_.size() - pos; }

  uint8_t u8(size_t& pos) {
    if (failed() || !has(pos, 1)) return fail(kDnsOverrun), 0;
    return bytes_[pos++];
  }
  uint16_t u16(size_t& pos) {
    if (failed() || !has(pos, 2)) return fail(kDnsOverrun), 0;
    const uint16_t v = static_cast<uint16_t>(bytes_[pos] << 8 | bytes_[pos + 1]);
    pos += 2;
    return v;
  }
  // The next n bytes, or null after a failure.
  const uint8_t* take(size_t& pos, size_t n) {
    if (failed() || !has(pos, n)) return fail(kDnsOverrun), nullptr;
    const uint8_t* p = bytes_.data() + pos;
    pos += n;
    return p;
  }
  std::string text(size_t& pos, size_t n) {
    const uint8_t* p = take(pos, n);
    return p != nullptr ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
  }

  // A name at `pos`, labels joined by ".". A compression pointer may only lead backwards, to a
  // name that starts before the pointer itself, and only so many times: a loop fails instead of
  // recursing for ever.
  std::string name(size_t& pos, size_t hops = 0) {
    std::string out;
    size_t labels = 0;
    while (!failed()) {
      // The offset of the length byte itself, kept because the read moves the position and a
      // pointer is judged by where it stands.
      const size_t at = pos;
      const uint8_t b = u8(pos);
      if (failed() || b == 0) break;
      if (b <= kMaxLabel) {
        if (labels > 0) out += '.';
        out += text(pos, b);
        ++labels;
        // A name that runs to the last byte ends there without a failure; a caller that needs more
        // after it, such as a record's type, fails on its own read.
        if (pos >= bytes_.size() || labels >= kDnsMaxLabels) break;
        continue;
      }
      if (b < kPointerMark) break;  // a label type that is not used: the name ends here
      const uint8_t c = u8(pos);
      if (failed()) break;
      // Six bits of the first byte above the eight of the second: C0 0C gives 12, C1 02 gives 258.
      size_t target = static_cast<size_t>(b & 0x3F) << 8 | c;
      // Leading backwards is not enough to end a loop: a label at 12 followed by a pointer to 12
      // goes back each time. The hop count lets 32 pointers through and fails the next.
      if (target >= at || hops >= kDnsMaxPointerHops) {
        fail(kDnsBadPointer);
        break;
      }
      if (labels > 0) out += '.';
      // The recursion moves only the local target, so the caller's position stays just behind the
      // two pointer bytes, where its next field starts.
      out += name(target, hops + 1);
      break;
    }
    return out;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  std::string error_;
};

void readRecordData(Reader& in, DnsRecord& record, size_t rdata, size_t rdataEnd) {
  size_t pos = rdata;
  switch (record.type) {
    case kDnsTypeA:
      if (const uint8_t* a = in.take(pos, 4)) record.text = ipv4Text(a);
      break;
    case kDnsTypePtr:
      record.text = in.name(pos);
      break;
    case kDnsTypeTxt:
      record.text = record.name;
      // An empty string ends the list even with data left: 1 'a' 0 1 'b' gives only "a".
      while (record.txtStrings.size() < kDnsMaxTxtStrings && pos < rdataEnd) {
        const uint8_t n = in.u8(pos);
        if (in.failed() || n == 0) break;
        std::string s = in.text(pos, n);
        if (in.failed()) break;
        record.txtStrings.push_back(std::move(s));
      }
      break;
    case kDnsTypeAaaa:
      if (const uint8_t* a = in.take(pos, 16)) record.text = ipv6Text(a);
      break;
    case kDnsTypeSrv: {
      in.take(pos, 4);  // priority and weight
      // The port comes before the target in the data though after it in the text, so it has to be
      // read first.
      const uint16_t port = in.u16(pos);
      const std::string target = in.name(pos);
      record.text = target + ":" + std::to_string(port);
      break;
    }
    default:
      record.text = kDnsUnknownType;
      break;
  }
}

}  // namespace

uint16_t checkRecordType(uint16_t type) {
  switch (type) {
    case kDnsTypeA:
    case kDnsTypePtr:
    case kDnsTypeTxt:
    case kDnsTypeAaaa:
    case kDnsTypeSrv:
    case kDnsTypeAny:
    case 256:
      return type;
    default:
      return 0;
  }
}

DnsMessage encodeDnsMessage(uint16_t id, const std::string& name, uint16_t type) {
  DnsMessage m;
  std::vector<uint8_t>& out = m.bytes;
  out.reserve(kQueryReserve);
  // The twelve header bytes: id, flags 0 for a query, one question, and no records in the other
  // three sections.
  for (uint16_t v : {id, uint16_t{0}, uint16_t{1}, uint16_t{0}, uint16_t{0}, uint16_t{0}}) {
    putU16(out, v);
  }
  // Empty parts are left out and long ones cut, so that no part reads as a name end or a
  // pointer.
  size_t start = 0;
  // The bound includes name.size(), so a name ending in a dot gets one more, empty part, which
  // writes nothing.
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    const size_t n = std::min(dot - start, kMaxLabel);
    if (n > 0) {
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), name.begin() + static_cast<long>(start),
                 name.begin() + static_cast<long>(start + n));
    }
    // Continues after the dot and not after the bytes written, so the rest of a cut label is
    // dropped instead of becoming a label of its own.
    start = dot + 1;
  }
  out.push_back(0);
  putU16(out, type);
  putU16(out, kClassIn);
  m.length = out.size();
  return m;
}

DnsMessage decodeDnsMessage(const uint8_t* data, size_t length) {
  DnsMessage m;
  // The message owns a copy. Null data leaves it empty whatever the length says, and the header
  // check then fails.
  if (data != nullptr) m.bytes.assign(data, data + length);
  m.length = m.bytes.size();
  Reader in(m.bytes);
  if (!in.has(0, kDnsHeaderSize)) {
    m.error = kDnsOverrun;
    return m;
  }
  size_t pos = 4;
  const uint16_t questions = in.u16(pos);
  const uint16_t answers = in.u16(pos);
  pos = kDnsHeaderSize;
  // The count is only the sender's claim, up to 65535; the failure check ends the loop as soon as
  // the data runs out.
  for (uint16_t i = 0; i < questions && !in.failed(); ++i) {
    DnsQuestion q;
    q.name = in.name(pos);
    q.type = checkRecordType(in.u16(pos));
    q.dnsClass = in.u16(pos);
    if (!in.failed()) m.questions.push_back(std::move(q));
  }
  for (uint16_t i = 0; i < answers && !in.failed(); ++i) {
    DnsRecord r;
    r.name = in.name(pos);
    r.type = checkRecordType(in.u16(pos));
    in.take(pos, 6);  // class and TTL
    const uint16_t rdLength = in.u16(pos);
    if (in.failed()) break;
    readRecordData(in, r, pos, pos + rdLength);
    if (in.failed()) break;
    // Moving by the declared length keeps the next record aligned after an unknown type or a TXT
    // list that ended early.
    pos += rdLength;
    m.records.push_back(std::move(r));
  }
  m.error = in.error();
  return m;
}

bool isResponse(const DnsMessage& message) {
  // Both fields are public and may disagree, so the smaller one decides what can be read.
  const size_t n = std::min(message.length, message.bytes.size());
  if (n < 4) return false;
  return (static_cast<uint16_t>(message.bytes[2] << 8 | message.bytes[3]) & kFlagResponse) != 0;
}

std::string ipv4Text(const uint8_t* a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  return text;
}

std::string ipv6Text(const uint8_t* a) {
  std::string out;
  for (int i = 0; i < 8; ++i) {
    char group[8];
    std::snprintf(group, sizeof group, "%x", static_cast<unsigned>(a[2 * i] << 8 | a[2 * i + 1]));
    if (i > 0) out += ':';
    out += group;
  }
  return out;
}

}  // namespace Pelorvane::Discovery
