/*
 * Answers requests to a simulated device's configuration sectors, flash and analogue sampling from
 * memory, returning the messages a device would send. answer() picks a handler by the request's
 * first byte; the handler checks the request's length and ranges, changes or reads the stored
 * bytes, and wraps little-endian content through reply(). Sector commands act on the sector that
 * command 0x00 last selected, so a select has to come first. Flash commands carry an absolute
 * address each time and need no earlier call. Faults set by a test alter sector answers and sample
 * transfers on their way out.
 */
#include "simulator/ProgramStore.h"

#include <algorithm>

#include "simulator/BemReply.h"

namespace Pelorvane::Simulator {
namespace {

void put8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so 0x12345678 goes out as 78 56 34 12, the order get32 reads back.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, static_cast<uint16_t>(v >> 16));
}
// Does no bounds check: callers make sure that four bytes exist from `at` on. Each byte is widened
// before its shift, because a promoted int would overflow for a top byte of 0x80 or more.
uint32_t get32(const Message& m, size_t at) {
  return static_cast<uint32_t>(m[at]) | static_cast<uint32_t>(m[at + 1]) << 8 |
         static_cast<uint32_t>(m[at + 2]) << 16 | static_cast<uint32_t>(m[at + 3]) << 24;
}

// Request identifiers. The replies to 0xA4, 0xA6 and 0xA8 carry the identifier minus one (0xA4 is
// answered as 0xA3), while MDT replies keep 0xA9.
constexpr uint8_t kProgramDBRequest = 0xA4;
constexpr uint8_t kBootBaseRequest = 0xA6;
constexpr uint8_t kBootCodecRequest = 0xA8;
constexpr uint8_t kMdt = 0xA9;
constexpr uint8_t kEraseReport = 0xF0;
constexpr int32_t kErrorUnsupported = -3;

}  // namespace

// The common reflected CRC-32, as zlib computes it: the ASCII digits 123456789 give 0xCBF43926, no
// bytes give 0. It closes sample transfers; sectors and flash use crc32Stm32Words, and the two are
// not interchangeable.
uint32_t crc32(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    crc ^= b;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied just when that bit is set.
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The CRC of the STM32 hardware unit: whole 32-bit words, top bit first, no final inversion. Bytes
// 01 02 03 04 enter as the word 0x04030201. No bytes at all give 0xFFFFFFFF.
uint32_t crc32Stm32Words(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t at = 0; at < bytes.size(); at += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) {
      // A last partial word is filled up with 0xFF, the value of erased flash, so a lone byte 05
      // counts as 0xFFFFFF05.
      const uint8_t b = at + k < bytes.size() ? bytes[at + k] : 0xFF;
      word |= static_cast<uint32_t>(b) << (8 * k);
    }
    crc ^= word;
    for (int i = 0; i < 32; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

ProgramStore::ProgramStore(uint16_t modelId, uint32_t serialId)
    : modelId_(modelId), serialId_(serialId), flash_(kFlashSize, 0xFF) {}

// The new sector reads as erased. Adding an ID that exists already replaces its contents and size.
void ProgramStore::addSector(uint32_t sectorId, uint32_t size) {
  sectors_[sectorId] = std::vector<uint8_t>(size, 0xFF);
}

std::vector<uint32_t> ProgramStore::sectorIds() const {
  std::vector<uint32_t> ids;
  for (const auto& [id, bytes] : sectors_) ids.push_back(id);
  return ids;
}

std::optional<std::vector<uint8_t>> ProgramStore::sector(uint32_t sectorId) const {
  auto it = sectors_.find(sectorId);
  if (it == sectors_.end()) return std::nullopt;
  return it->second;
}

// Takes the size of `bytes` as the sector's new size and creates the sector if needed. What an
// earlier finalise recorded for this ID stays as it was.
void ProgramStore::setSector(uint32_t sectorId, std::vector<uint8_t> bytes) {
  sectors_[sectorId] = std::move(bytes);
}

bool ProgramStore::finalisedCrcStored(uint32_t sectorId) const {
  auto it = crcStored_.find(sectorId);
  return it != crcStored_.end() && it->second;
}

// The next `times` requests with this command get the fault. With `passes` of 0 the rule then
// ends; otherwise that many requests are answered properly and the cycle starts again. kNone or a
// count of 0 removes the rule, so takeFault can rely on a count of at least 1.
void ProgramStore::setProgramDBFault(uint8_t command, ProgramDBFault fault, size_t times,
                                     size_t passes) {
  if (fault == ProgramDBFault::kNone || times == 0) {
    programDBFaults_.erase(command);
  } else {
    programDBFaults_[command] = {fault, times, passes};
  }
}

void ProgramStore::setProgramDBFaultAfter(uint8_t command, ProgramDBFault fault,
                                          size_t answered) {
  // SIZE_MAX marks a rule that never runs out: once `answered` requests have passed, the fault
  // stays until the rule is replaced or removed.
  FaultRule rule{fault, SIZE_MAX, 0};
  rule.answeredFirst = answered;
  programDBFaults_[command] = rule;
}

size_t ProgramStore::programDBRequests(uint8_t command) const {
  auto it = programDBRequests_.find(command);
  return it == programDBRequests_.end() ? 0 : it->second;
}

// Advances the rule, so it must be called exactly once per request. With times 2 and passes 1, the
// steps 0, 1, 2 give fault, fault, none, and then step returns to 0.
ProgramDBFault ProgramStore::takeFault(uint8_t command) {
  auto it = programDBFaults_.find(command);
  if (it == programDBFaults_.end()) return ProgramDBFault::kNone;
  FaultRule& rule = it->second;
  if (rule.answeredFirst != 0) {
    --rule.answeredFirst;
    return ProgramDBFault::kNone;
  }
  if (rule.times == SIZE_MAX) return rule.fault;
  const size_t step = rule.step++;
  if (rule.step == rule.times + rule.passes) {
    if (rule.passes == 0) {
      // Copied before the erase, which leaves `rule` dangling.
      const ProgramDBFault fault = rule.fault;
      programDBFaults_.erase(it);
      return fault;
    }
    rule.step = 0;
  }
  return step < rule.times ? rule.fault : ProgramDBFault::kNone;
}

// The CRC of the last successful finalise. Erasing or writing the sector afterwards does not clear
// it, so it need not match the present contents.
std::optional<uint32_t> ProgramStore::finalisedCrc(uint32_t sectorId) const {
  auto it = finalised_.find(sectorId);
  if (it == finalised_.end()) return std::nullopt;
  return it->second;
}

void ProgramStore::setAnalogueSamples(uint8_t channelId, const AnalogueSamples& samples) {
  analogue_[channelId] = samples;
}

// The length check covers the identifier in byte 0 and the command in byte 2, which answer() then
// reads unchecked. For MDT just the transfer request, command 0x02, is taken.
bool ProgramStore::serves(const Message& request) {
  if (request.size() < 3) return false;
  const uint8_t id = request[0];
  return id == kProgramDBRequest || id == kBootBaseRequest || id == kBootCodecRequest ||
         (id == kMdt && request[2] == 0x02);
}

std::vector<Message> ProgramStore::answer(const Message& request) {
  if (!serves(request)) return {};
  switch (request[0]) {
    case kProgramDBRequest:
      return programDB(request[2], request);
    case kBootBaseRequest:
      return bootBase(request[2], request);
    case kBootCodecRequest:
      return bootCodec(request[2], request);
    default:
      return mdtRequest(request);
  }
}

Message ProgramStore::reply(uint8_t identifier, uint8_t command,
                            const std::vector<uint8_t>& content, int32_t error) const {
  return bemReply(identifier, command, modelId_, serialId_, content, error);
}

// Counts each request, faulted or not, then applies the command's fault. Silent, device-error and
// negative-acknowledge faults skip programDBProper, so the sector stays untouched; the other
// faults carry the command out and alter or delay its reply.
std::vector<Message> ProgramStore::programDB(uint8_t command, const Message& request) {
  ++programDBRequests_[command];
  std::vector<Message> out;
  // Swapping empties late_ before this request may fill it again: of two late requests in a row,
  // the second is answered with the first one's reply.
  out.swap(late_);  // a late reply leaves ahead of this answer
  const ProgramDBFault fault = takeFault(command);
  std::vector<Message> answer;
  switch (fault) {
    case ProgramDBFault::kSilent:
      break;
    case ProgramDBFault::kDeviceError:
      answer.push_back(reply(kProgramDBRequest - 1, command, {}, deviceError_));
      break;
    case ProgramDBFault::kNegativeAck: {
      std::vector<uint8_t> content;
      // Names the refused request by identifier and command: a refused 0x02 gives 0xA402, sent as
      // 02 A4 00 00.
      put32(content, static_cast<uint32_t>(kProgramDBRequest) << 8 | command);
      answer.push_back(reply(0xA0, 0xF4, content));
      break;
    }
    case ProgramDBFault::kLate:
      // The command takes effect now; its reply waits for the next ProgramDB request, whatever
      // that one's command is.
      late_ = programDBProper(command, request);
      break;
    default:
      answer = programDBProper(command, request);
      // Reply content starts at byte 14. A successful finalise has 8 bytes of it, sector ID then
      // CRC, so the size test leaves error replies alone and byte 14 + 4 is the CRC's low byte.
      if (fault == ProgramDBFault::kOtherCrc && command == kFinalise && !answer.empty() &&
          answer[0].size() == 14 + 8) {
        answer[0][14 + 4] ^= 0x5A;
      }
      // Read content is sector ID, offset, count, then data. The size test asks for at least one
      // data byte, so asked - 1 cannot wrap below zero.
      if (command == kRead && !answer.empty() && answer[0].size() > 14 + 9) {
        Message& m = answer[0];
        const uint8_t asked = m[14 + 8];
        // For 5 bytes asked, a short read keeps 4, a half read 3 and an empty read 0. Half of a
        // single byte is still 1, which leaves that reply unchanged.
        const uint8_t kept = fault == ProgramDBFault::kShortRead  ? asked - 1
                             : fault == ProgramDBFault::kHalfRead ? (asked + 1) / 2
                             : fault == ProgramDBFault::kEmptyRead ? 0
                                                                   : asked;
        if (kept != asked) {
          m.resize(m.size() - (asked - kept));
          // The length byte and the count shrink with the data, so the shortened reply is still
          // well formed.
          m[1] = static_cast<uint8_t>(m[1] - (asked - kept));
          m[14 + 8] = kept;
        } else if (fault == ProgramDBFault::kOtherAddress) {
          // Reports the offset just past the block while the data stays that of the offset asked:
          // 0x80 bytes read at 0x100 claim to come from 0x180.
          const uint32_t moved = get32(m, 14 + 4) + m[14 + 8];
          for (int k = 0; k < 4; ++k) m[14 + 4 + k] = static_cast<uint8_t>(moved >> (8 * k));
        }
      }
      break;
  }
  out.insert(out.end(), answer.begin(), answer.end());
  return out;
}

std::vector<Message> ProgramStore::programDBProper(uint8_t command, const Message& request) {
  const uint8_t id = kProgramDBRequest - 1;
  auto fail = [&](int32_t error) { return std::vector<Message>{reply(id, command, {}, error)}; };
  if (command == 0x00) {
    if (request.size() < 7) return fail(kErrorRange);
    const uint32_t sectorId = get32(request, 3);
    auto it = sectors_.find(sectorId);
    if (it == sectors_.end()) {
      // A failed select drops the earlier selection, so later commands fail instead of changing
      // the sector selected before.
      selected_.reset();
      return fail(kErrorNoSector);
    }
    selected_ = sectorId;
    std::vector<uint8_t> content;
    put32(content, sectorId);
    put32(content, static_cast<uint32_t>(it->second.size()));
    put8(content, blockCapacity_);
    return {reply(id, command, content)};
  }
  if (!selected_) return fail(kErrorNoSector);
  std::vector<uint8_t>& sector = sectors_[*selected_];
  switch (command) {
    case 0x01:
      std::fill(sector.begin(), sector.end(), 0xFF);
      return {reply(id, command, {})};
    case 0x02: {
      if (request.size() < 8) return fail(kErrorRange);
      const uint32_t offset = get32(request, 3);
      const uint8_t n = request[7];
      // The sum is taken in 64 bits because an offset near 0xFFFFFFFF would wrap in 32 and pass
      // the check. The request must hold exactly the bytes it announces.
      if (request.size() != 8u + n || uint64_t{offset} + n > sector.size()) {
        return fail(kErrorRange);
      }
      // Replaces the old bytes outright; no erase is needed first.
      std::copy(request.begin() + 8, request.end(), sector.begin() + offset);
      return {reply(id, command, {})};
    }
    case 0x03: {
      if (request.size() < 7) return fail(kErrorRange);
      // The CRC covers all but the last word, where the image keeps its own copy.
      const std::vector<uint8_t> covered(sector.begin(),
                                         sector.end() - std::min<size_t>(4, sector.size()));
      const uint32_t crc = crc32Stm32Words(covered);
      // On a mismatch the records of an earlier finalise remain.
      if (crc != get32(request, 3)) return fail(kErrorCrc);
      finalised_[*selected_] = crc;
      // Remembers whether the image's last word holds the same CRC. A mismatch there does not fail
      // the finalise; finalisedCrcStored tells the test.
      crcStored_[*selected_] = sector.size() >= 4 && get32(sector, sector.size() - 4) == crc;
      std::vector<uint8_t> content;
      put32(content, *selected_);
      put32(content, crc);
      return {reply(id, command, content)};
    }
    case 0x04: {
      if (request.size() < 8) return fail(kErrorRange);
      const uint32_t offset = get32(request, 3);
      const uint8_t n = request[7];
      if (n > kBlockCapacity || uint64_t{offset} + n > sector.size()) return fail(kErrorRange);
      std::vector<uint8_t> content;
      put32(content, *selected_);
      put32(content, offset);
      put8(content, n);
      content.insert(content.end(), sector.begin() + offset, sector.begin() + offset + n);
      return {reply(id, command, content)};
    }
    default:
      return fail(kErrorUnsupported);
  }
}

std::vector<Message> ProgramStore::bootBase(uint8_t command, const Message& request) {
  const uint8_t id = kBootBaseRequest - 1;
  if (command == 0x03 || command == 0x10) return {reply(id, command, {})};
  if (command != 0x00) return {reply(id, command, {}, kErrorUnsupported)};
  // A Connect without its fourth byte, or with 0 there, gets an empty acknowledgement; a nonzero
  // byte asks for the full record below.
  if (request.size() < 4 || request[3] == 0) return {reply(id, command, {})};
  // The record is purely positional, 62 bytes in all, so adding, dropping or resizing a field
  // shifts those after it.
  std::vector<uint8_t> c;
  put32(c, 1);  // bootloader information without a MAC address
  put32(c, serialId_);
  put32(c, 0x00010203);  // platform, PCB, BOM
  put32(c, 0x0BADC0DE);
  put16(c, 120);
  put16(c, 45000);
  put16(c, 0x8000);
  put16(c, 32);  // 256-byte blocks
  put8(c, 0);    // no cipher either way
  put8(c, 0);
  put8(c, 1);
  put8(c, kBlockCapacity);
  put32(c, kFlashSize);
  for (uint8_t i = 0; i < 12; ++i) put8(c, static_cast<uint8_t>(0xA0 + i));
  put32(c, 2);  // the main application
  put32(c, 0x5EED5EED);
  put16(c, 2031);
  put16(c, 45100);
  put16(c, 0x4000);
  put16(c, modelId_);
  put16(c, 3);
  return {reply(id, command, c)};
}

std::vector<Message> ProgramStore::bootCodec(uint8_t command, const Message& request) {
  const uint8_t id = kBootCodecRequest - 1;
  auto fail = [&](int32_t error) { return std::vector<Message>{reply(id, command, {}, error)}; };
  if (request.size() < 7) return fail(kErrorRange);
  const uint32_t address = get32(request, 3);
  // An address below the flash base wraps to a huge offset, which the next line rejects. Being 64
  // bits wide, the offset can be added to a request's count or size without overflow.
  const uint64_t offset = uint64_t{address} - kFlashBase;
  if (address < kFlashBase || offset >= kFlashSize) return fail(kErrorRange);
  std::vector<uint8_t> c;
  put32(c, address);
  switch (command) {
    case 0x01: {
      if (offset % kPageSize != 0) return fail(kErrorRange);
      // Clears a full page from an aligned offset, which relies on kFlashSize being a multiple of
      // kPageSize.
      std::fill_n(flash_.begin() + offset, kPageSize, 0xFF);
      put32(c, kPageSize);
      return {reply(id, command, c)};
    }
    case 0x02: {
      // A missing count byte reads as 0, and the length test then refuses the 7-byte request. The
      // read command takes the same 0 as an empty read.
      const uint8_t n = request.size() > 7 ? request[7] : 0;
      if (request.size() != 8u + n || n > kBlockCapacity || offset + n > kFlashSize) {
        return fail(kErrorRange);
      }
      std::copy(request.begin() + 8, request.end(), flash_.begin() + offset);
      put8(c, n);
      return {reply(id, command, c)};
    }
    case 0x03: {
      // The whole pages from the start to the one holding the last address; the reply comes
      // first, then one progress report per page erased.
      if (request.size() < 11 || offset % kPageSize != 0) return fail(kErrorRange);
      const uint32_t last = get32(request, 7);
      if (last < address || uint64_t{last} - kFlashBase >= kFlashSize) return fail(kErrorRange);
      // A last address equal to the start, or kPageSize - 1 beyond it, gives one page; kPageSize
      // beyond it gives two. The reply names the last byte really erased, which can lie past the
      // one asked for.
      const uint32_t pages = (last - address) / kPageSize + 1;
      put32(c, address + pages * kPageSize - 1);
      put32(c, pages * kPageSize);
      std::vector<Message> out{reply(id, command, c)};
      for (uint32_t i = 0; i < pages; ++i) {
        const uint32_t page = address + i * kPageSize;
        std::fill_n(flash_.begin() + offset + i * kPageSize, kPageSize, 0xFF);
        std::vector<uint8_t> report;
        put16(report, static_cast<uint16_t>(i + 1));
        put16(report, static_cast<uint16_t>(pages));
        put32(report, page);
        put32(report, page + kPageSize - 1);
        put32(report, kPageSize);
        out.push_back(reply(id, kEraseReport, report));
      }
      return out;
    }
    case 0x04: {
      const uint8_t n = request.size() > 7 ? request[7] : 0;
      if (n > kBlockCapacity || offset + n > kFlashSize) return fail(kErrorRange);
      put8(c, n);
      c.insert(c.end(), flash_.begin() + offset, flash_.begin() + offset + n);
      return {reply(id, command, c)};
    }
    case 0x05: {
      if (request.size() < 11) return fail(kErrorRange);
      const uint32_t size = get32(request, 7);
      if (offset + size > kFlashSize) return fail(kErrorRange);
      put32(c, size);
      // A size that is no multiple of four is padded with 0xFF inside the CRC, and a size of 0
      // answers 0xFFFFFFFF.
      put32(c,
            crc32Stm32Words(
                std::vector<uint8_t>(flash_.begin() + offset, flash_.begin() + offset + size)));
      return {reply(id, command, c)};
    }
    default:
      return fail(kErrorUnsupported);
  }
}

// Byte 14 counts the two-byte pairs that follow, so two pairs make a request of 19 bytes. The
// reply echoes them and leaves ahead of the transfers they start.
std::vector<Message> ProgramStore::mdtRequest(const Message& request) {
  if (request.size() < 15 || request.size() != 15u + 2 * request[14]) {
    return {reply(kMdt, 0x02, {}, kErrorRange)};
  }
  const uint8_t pairs = request[14];
  std::vector<uint8_t> c{pairs};
  c.insert(c.end(), request.begin() + 15, request.end());
  std::vector<Message> out{reply(kMdt, 0x02, c)};
  // A request without pairs disarms every channel.
  if (pairs == 0) armedMdt_.clear();
  for (uint8_t i = 0; i < pairs; ++i) {
    const uint8_t channel = request[15 + 2 * i];
    // A pair whose second byte is 0, or whose channel has no samples, starts nothing and leaves a
    // channel armed earlier as it is.
    if (request[16 + 2 * i] == 0 || analogue_.count(channel) == 0) continue;
    armedMdt_.insert(channel);
    for (Message& m : transfer(nextTransferId_++, channel)) out.push_back(std::move(m));
  }
  return out;
}

std::vector<Message> ProgramStore::armedTransfers() {
  std::vector<Message> out;
  for (uint8_t channel : armedMdt_) {
    // transfer() looks the channel up with at(), which throws for a channel without samples.
    if (analogue_.count(channel) == 0) continue;
    for (Message& m : transfer(nextTransferId_++, channel)) out.push_back(std::move(m));
  }
  return out;
}

// Builds a start message, the data blocks and an end message. A channel with an empty sample list
// gets just start and end, with size 0 and CRC 0.
std::vector<Message> ProgramStore::transfer(uint8_t transferId, uint8_t channelId) const {
  const AnalogueSamples& s = analogue_.at(channelId);
  std::vector<uint8_t> data;
  for (uint16_t raw : s.raw) put16(data, raw);

  std::vector<uint8_t> start{transferId, channelId, kMdtBlockBytes};
  put32(start, static_cast<uint32_t>(data.size()));
  put8(start, 0xFF);
  put8(start, 32);
  put32(start, 0x1000);
  start.insert(start.end(), 8, 0);
  put32(start, static_cast<uint32_t>(s.raw.size()));
  put32(start, s.samplePeriodNs);
  put32(start, static_cast<uint32_t>(s.rangeMinimum));
  put32(start, static_cast<uint32_t>(s.rangeMaximum));
  start.insert(start.end(), 5, 0);
  put8(start, static_cast<uint8_t>(s.decimalExponent));
  put8(start, 0);
  put8(start, s.bitCount);
  start.insert(start.end(), 8, 0);

  std::vector<Message> out{reply(kMdt, 0x00, start)};
  std::vector<Message> blocks;
  for (size_t at = 0; at < data.size(); at += kMdtBlockBytes) {
    const size_t n = std::min<size_t>(kMdtBlockBytes, data.size() - at);
    // Blocks bypass reply() and so carry no model or serial. The length byte counts transfer ID,
    // channel, four offset bytes and data, so kMdtBlockBytes may not exceed 249.
    Message b{0xC0, static_cast<uint8_t>(n + 6), transferId, channelId};
    put32(b, static_cast<uint32_t>(at));
    b.insert(b.end(), data.begin() + at, data.begin() + at + n);
    blocks.push_back(std::move(b));
  }
  // The repeat comes before the drop: with both faults set, a transfer of one block becomes two
  // and then one again.
  if (faults_.repeatFirstBlock && !blocks.empty()) blocks.insert(blocks.begin() + 1, blocks[0]);
  if (faults_.dropLastBlock && !blocks.empty()) blocks.pop_back();
  out.insert(out.end(), blocks.begin(), blocks.end());

  std::vector<uint8_t> end{transferId, channelId};
  put32(end, static_cast<uint32_t>(data.size()));
  // Size and CRC describe the full data even when a fault dropped or repeated a block, so the
  // receiver can notice the difference.
  put32(end, crc32(data));
  out.push_back(reply(kMdt, 0x01, end));
  return out;
}

}  // namespace Pelorvane::Simulator
