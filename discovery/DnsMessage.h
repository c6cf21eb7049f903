// The small DNS message codec under multicast DNS browsing: one-question queries out, and the
// question and answer sections of a received datagram in, each answer's data already rendered as
// text. Only A, PTR, TXT, AAAA and SRV data are rendered; names are never compressed on writing.
// Every datagram comes from the LAN, so decoding never throws and never reads past the data: a
// failure ends decoding with its text in `error`, keeping the records read before it. No state,
// no locks: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane::Discovery {

enum : uint16_t {
  kDnsTypeA = 1,
  kDnsTypePtr = 12,
  kDnsTypeTxt = 16,
  kDnsTypeAaaa = 28,
  kDnsTypeSrv = 33,
  kDnsTypeAny = 255,
};

inline constexpr size_t kDnsHeaderSize = 12;
// A TXT record gives at most this many strings; the rest are not read.
inline constexpr size_t kDnsMaxTxtStrings = 51;
// A name ends after this many labels.
inline constexpr size_t kDnsMaxLabels = 20;
// Compression pointers followed while reading one name.
inline constexpr size_t kDnsMaxPointerHops = 32;

inline constexpr const char* kDnsOverrun = "Message overrun";
inline constexpr const char* kDnsBadPointer = "Bad compression pointer";
inline constexpr const char* kDnsUnknownType = "Unknown record type";

struct DnsQuestion {
  std::string name;
  uint16_t type = 0;
  uint16_t dnsClass = 0;
};

struct DnsRecord {
  std::string name;
  uint16_t type = 0;
  // A and AAAA: the address; PTR: the target; SRV: "target:port"; TXT: the record's own name.
  std::string text;
  std::vector<std::string> txtStrings;  // byte strings, TXT only
};

struct DnsMessage {
  std::vector<uint8_t> bytes;
  size_t length = 0;
  std::vector<DnsQuestion> questions;
  std::vector<DnsRecord> records;
  std::string error;  // empty unless decoding stopped at a failure
};

// 1, 12, 16, 28, 33, 255 and 256 stay; any other type becomes 0.
uint16_t checkRecordType(uint16_t type);

// A query with one question (class IN, multicast answer), name split at every ".".
DnsMessage encodeDnsMessage(uint16_t id, const std::string& name, uint16_t type);

DnsMessage decodeDnsMessage(const uint8_t* data, size_t length);

// The QR bit of the flags word; false for a message too short to hold it.
bool isResponse(const DnsMessage& message);

// "a.b.c.d" of four bytes.
std::string ipv4Text(const uint8_t* address);
// Eight groups of two bytes, most significant first, lower-case hex without leading zeros and
// never shortened with "::".
std::string ipv6Text(const uint8_t* address);

}  // namespace Pelorvane::Discovery
