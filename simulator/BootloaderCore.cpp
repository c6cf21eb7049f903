/*
 * Plays a device's bootloader and the hand-over to and from its main application, turning request
 * messages into replies and changes of a simulated memory. handle deciphers a message and passes
 * boot requests to answerBootRequest, which records them and routes them to the connect, base or
 * codec answer. mainApplication_ decides which side answers, and awaitsProgrammer_ holds back the
 * idle start. Fault rules and unplug conditions set by a test bend the normal course. Entry points
 * such as handle and checkIdle take mutex_; the answer functions and startMainApplicationLocked
 * run with it held.
 */
#include "simulator/BootloaderCore.h"

#include <algorithm>
#include <utility>

#include "simulator/BemReply.h"
#include "simulator/LeBytes.h"

namespace Pelorvane::Simulator {
namespace {

constexpr uint8_t kBaseRequest = 0xA6;
constexpr uint8_t kBaseReply = 0xA5;
constexpr uint8_t kCodecRequest = 0xA8;
constexpr uint8_t kCodecReply = 0xA7;
constexpr uint8_t kReportCommand = 0xF0;
constexpr uint8_t kMainReply = 0xA0;
constexpr uint8_t kNegativeAckCommand = 0xF4;

// Reads the lowest byte first: 78 56 34 12 gives 0x12345678. The caller makes sure that four bytes
// are there. The top byte is cast before its shift, which could otherwise reach the sign bit of an
// int.
uint32_t u32At(const Message& m, size_t at) {
  return m[at] | m[at + 1] << 8 | m[at + 2] << 16 | static_cast<uint32_t>(m[at + 3]) << 24;
}

bool isCodecCommand(uint8_t command) { return command >= 0x01 && command <= 0x07; }

}  // namespace

BootPersonality bootV4Personality() {
  BootPersonality p;
  p.bootInfoFormat = 1;
  p.architecture = 9;
  p.flash = FlashGeometry{0x08000000, 0x40000, 2048, 0x4000};
  return p;
}

BootPersonality bootV5Personality() {
  BootPersonality p;
  // Format 4 makes fullConnectContent send the whole boot block instead of its first 28 bytes.
  p.bootInfoFormat = 4;
  p.architecture = 11;
  p.bootloaderVersion = 2010;
  p.flash = FlashGeometry{0x08000000, 0x80000, 0x4000, 0x8000};
  return p;
}

BootloaderCore::BootloaderCore(const BootPersonality& personality)
    : personality_(personality),
      memory_(personality.flash),
      mainApplication_(personality.startsInMainApplication),
      clock_([] {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
      }) {
  // Each direction gets its own scrambler, and only with a key and the matching codec number; a
  // direction without one stays plain.
  if (personality_.key) {
    if (personality_.commandCodec == BootScrambler::kCipherType) {
      fromProgrammer_.emplace(*personality_.key);
    }
    if (personality_.streamCodec == BootScrambler::kCipherType) {
      toProgrammer_.emplace(*personality_.key);
    }
  }
  // The boot block holds the bootloader's own description; its identity fields stay blank until
  // characterised.
  LeBytes head;
  head.u32(personality_.bootInfoFormat);
  std::copy(head.bytes.begin(), head.bytes.end(), memory_.bootBlock().begin());
  auto& b = memory_.bootBlock();
  // Low byte first: version 2010 (0x07DA) is stored as 0xDA, 0x07.
  b[16] = personality_.bootloaderVersion & 0xFF;
  b[17] = personality_.bootloaderVersion >> 8;
  // The size is stored in units of 256 bytes: 0x8000 becomes 128.
  const uint32_t units = personality_.flash.bootloaderSize / 256;
  b[22] = units & 0xFF;
  b[23] = static_cast<uint8_t>(units >> 8);
  b[24] = personality_.streamCodec;
  b[25] = personality_.commandCodec;
  b[26] = personality_.architecture;
  b[27] = personality_.blockCapacity;
  lastRequestMs_ = clock_();
}

// The condition is dropped once it has returned true, so it unplugs a single time. It runs with
// mutex_ held.
void BootloaderCore::unplugOn(std::function<bool(const BootRequestRecord&)> condition) {
  std::lock_guard lock(mutex_);
  unplugCondition_ = std::move(condition);
}

void BootloaderCore::unplugOnApplicationRequest(std::function<bool(const Message&)> condition) {
  std::lock_guard lock(mutex_);
  applicationUnplugCondition_ = std::move(condition);
}

void BootloaderCore::withholdNextStartupReport() {
  std::lock_guard lock(mutex_);
  withholdStartupReport_ = true;
}

void BootloaderCore::setHooks(Hooks hooks) {
  std::lock_guard lock(mutex_);
  hooks_ = std::move(hooks);
}

void BootloaderCore::addFault(const BootFaultRule& rule) {
  std::lock_guard lock(mutex_);
  faults_.push_back(rule);
}

void BootloaderCore::clearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

// `use` runs under the lock, so no request is carried out while it reads or changes the memory.
void BootloaderCore::withMemory(const std::function<void(BootloaderMemory&)>& use) {
  std::lock_guard lock(mutex_);
  use(memory_);
}

void BootloaderCore::setClock(std::function<uint64_t()> msClock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(msClock);
  // Times of the old clock mean nothing on the new one, and a smaller reading would wrap the
  // unsigned difference in checkIdle, so the idle time starts afresh.
  lastRequestMs_ = clock_();
}

// Takes no lock itself; its callers here already hold mutex_.
uint64_t BootloaderCore::nowMs() const { return clock_(); }

bool BootloaderCore::inMainApplication() const {
  std::lock_guard lock(mutex_);
  return mainApplication_;
}

std::vector<BootRequestRecord> BootloaderCore::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t BootloaderCore::requestCount(BootRequest request) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                           [&](const auto& r) { return r.request == request; }));
}

void BootloaderCore::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

size_t BootloaderCore::garbledRequests() const {
  std::lock_guard lock(mutex_);
  return garbled_;
}

// Starts a valid main application after kIdleStartMs without a boot request. The result tells
// whether the main application runs now, not whether this call started it.
bool BootloaderCore::checkIdle(std::vector<Message>& out) {
  std::lock_guard lock(mutex_);
  if (!mainApplication_ && !awaitsProgrammer_ && memory_.mainAppValid() &&
      nowMs() - lastRequestMs_ >= kIdleStartMs) {
    startMainApplicationLocked(out);
  }
  return mainApplication_;
}

// Unlike checkIdle, this waits neither for the idle time nor for an expected programmer. It
// returns false when the memory holds no valid application or when the start only installed a
// shell's bootloader.
bool BootloaderCore::startMainApplication(std::vector<Message>& out) {
  std::lock_guard lock(mutex_);
  if (!mainApplication_ && memory_.mainAppValid()) startMainApplicationLocked(out);
  return mainApplication_;
}

// The caller holds mutex_ and has checked that the main application is valid.
void BootloaderCore::startMainApplicationLocked(std::vector<Message>& out) {
  // A boot-bootloader shell installs its bootloader and restarts into it without a report.
  if (memory_.installShellPayload()) return;
  mainApplication_ = true;
  awaitsProgrammer_ = false;
  // The hook comes before the check for a withheld report, so it runs even when the start stays
  // silent.
  if (hooks_.onMainApplicationStarted) hooks_.onMainApplicationStarted(memory_);
  // The exchange clears the flag, so one start is silent and the next reports again. A shell's
  // installation returns earlier and leaves the flag set.
  if (std::exchange(withholdStartupReport_, false)) return;
  LeBytes status;
  const std::optional<MainAppRecord> app = memory_.mainApp();
  status.u16(app ? app->version : 0).u32(0);
  out.push_back(
      bemReply(kMainReply, kReportCommand, personality_.productModelId, serial(), status.bytes));
}

// Read from the boot block at each call, so a serial changed through withMemory shows in the next
// reply.
uint32_t BootloaderCore::serial() const {
  const auto& b = memory_.bootBlock();
  return b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
}

// The first rule that fits wins, so the order of addFault matters. A rule without an address fits
// every address. With times at 2 it serves two requests, then stays in the list at 0 and is passed
// over.
std::optional<BootFaultRule> BootloaderCore::takeFault(BootRequest request, uint32_t address) {
  for (BootFaultRule& rule : faults_) {
    if (rule.request != request || rule.times == 0) continue;
    if (rule.address && *rule.address != address) continue;
    if (rule.times != BootFaultRule::kAlways) --rule.times;
    return rule;
  }
  return std::nullopt;
}

Message BootloaderCore::baseReply(uint8_t command, const std::vector<uint8_t>& content,
                                    int32_t error) {
  return bemReply(kBaseReply, command, kBootloaderModelId, serial(), content, error);
}

Message BootloaderCore::codecReply(uint8_t command, const std::vector<uint8_t>& content,
                                     int32_t error) {
  Message m = bemReply(kCodecReply, command, kBootloaderModelId, serial(), content, error);
  // Scrambling advances the outgoing key stream, so codec replies must be built in the order in
  // which they are sent.
  if (toProgrammer_) toProgrammer_->apply(m);
  return m;
}

std::vector<uint8_t> BootloaderCore::fullConnectContent() const {
  const auto& b = memory_.bootBlock();
  LeBytes c;
  c.raw({b.begin(), b.begin() + 28});
  if (personality_.bootInfoFormat == 4) c.raw({b.begin() + 28, b.end()});
  c.u32(personality_.flash.size);
  c.raw({personality_.uniqueId.begin(), personality_.uniqueId.end()});
  // Without a main application the content ends after the unique id.
  if (const std::optional<MainAppRecord> app = memory_.mainApp()) {
    c.u32(2).u32(app->crc).u16(app->version).u16(app->date).u16(app->time);
    c.u16(app->modelId).u16(app->subModelId);
  }
  return c.bytes;
}

// Returns false for a message under three bytes. For one that is no boot request, the result tells
// whether `out` holds anything, so callers pass it in empty. A boot request returns true even when
// it gets no reply.
bool BootloaderCore::handle(const Message& message, std::vector<Message>& out, bool& unplug) {
  if (message.size() < 3) return false;
  std::lock_guard lock(mutex_);
  Message m = message;
  // Deciphers the copy, under the lock, because this moves the shared incoming key stream on. The
  // identifier is readable beforehand, as scrambling starts at the third byte.
  if (m[0] == kCodecRequest && fromProgrammer_) fromProgrammer_->apply(m);
  if (m[0] != kBaseRequest && m[0] != kCodecRequest) {
    if (mainApplication_ && applicationUnplugCondition_ && applicationUnplugCondition_(m)) {
      applicationUnplugCondition_ = nullptr;
      unplug = true;
      return true;
    }
    if (mainApplication_ && hooks_.answerMainApplication) {
      hooks_.answerMainApplication(m, memory_, out);
    }
    return !out.empty();
  }
  answerBootRequest(m, out, unplug);
  return true;
}

void BootloaderCore::answerBootRequest(const Message& m, std::vector<Message>& out,
                                         bool& unplug) {
  // Set before the message is checked, so a garbled request also puts off the idle start.
  lastRequestMs_ = nowMs();
  // The first request that reaches the bootloader ends the wait. A connect that arrives in the
  // main application sets the flag later, in answerConnect, and so is not undone here.
  if (!mainApplication_) awaitsProgrammer_ = false;
  // A 9-byte message must state length 7. A command out of range is how a key stream out of step
  // can show, since the length byte is not scrambled.
  if (m[1] + 2u != m.size() || (m[0] == kCodecRequest && !isCodecCommand(m[2]))) {
    ++garbled_;
    return;
  }
  // Joins identifier and command: 0xA8 and 0x02 give 0xA802.
  const auto request = static_cast<BootRequest>(m[0] << 8 | m[2]);
  BootRequestRecord record{request, 0, 0, lastRequestMs_, mainApplication_};
  // Seven bytes or more hold a four-byte address; a shorter message, such as a connect, has its
  // single parameter byte recorded instead.
  if (m.size() >= 4) record.address = m.size() >= 7 ? u32At(m, 3) : m[3];
  if (m.size() >= 11) record.length = u32At(m, 7);
  // Block requests carry a one-byte count at offset 7. This must follow the line above, which
  // would have read a write's data bytes as part of the length.
  if (m.size() >= 8 &&
      (request == BootRequest::kWrite || request == BootRequest::kRead ||
       request == BootRequest::kEepromWrite || request == BootRequest::kEepromRead)) {
    record.length = m[7];
  }
  // Recorded before the unplug check, so the request that pulls the plug is listed too, though it
  // is neither carried out nor answered.
  requests_.push_back(record);
  if (unplugCondition_ && unplugCondition_(record)) {
    unplugCondition_ = nullptr;
    unplug = true;
  } else if (request == BootRequest::kConnect) {
    answerConnect(m, out);
  } else if (mainApplication_) {
    return;  // the main application knows no other bootloader request
  } else if (m[0] == kBaseRequest) {
    answerBase(request, m, out);
  } else {
    answerCodec(request, m, out);
  }
}

void BootloaderCore::answerConnect(const Message& m, std::vector<Message>& out) {
  // The parameter byte stands in for an address here: a rule for address 0 fits connects whose
  // byte is 0 or missing.
  const std::optional<BootFaultRule> fault =
      takeFault(BootRequest::kConnect, m.size() > 3 ? m[3] : 0);
  if (fault && fault->fault == BootFault::kSilent) return;
  if (fault && fault->fault == BootFault::kDeviceError) {
    out.push_back(baseReply(0x00, {}, fault->error));
    return;
  }
  if (mainApplication_) {
    // The main application hands over to its bootloader, which waits for the programmer when
    // one asked for a connection.
    out.push_back(bemReply(kBaseReply, 0x00, personality_.productModelId, serial(), {}));
    mainApplication_ = false;
    awaitsProgrammer_ = m.size() > 3 && m[3] != 0;
    if (personality_.confirmsReset) out.push_back(baseReply(kReportCommand, {}, 0));
    return;
  }
  const bool wantsFull = m.size() > 3 && m[3] != 0;
  const bool basicOnly = fault && fault->fault == BootFault::kBasicOnly;
  // A full answer restarts both key streams, so the two sides begin in step; a basic one leaves
  // them running.
  if ((wantsFull || personality_.fullKeepAlive) && !basicOnly) {
    if (fromProgrammer_) fromProgrammer_->reset();
    if (toProgrammer_) toProgrammer_->reset();
    out.push_back(baseReply(0x00, fullConnectContent(), 0));
  } else {
    out.push_back(baseReply(0x00, {}, 0));
  }
}

void BootloaderCore::answerBase(BootRequest request, const Message& m,
                                  std::vector<Message>& out) {
  // Base requests are matched at address 0, so a rule set for another address does not fit them.
  const std::optional<BootFaultRule> fault = takeFault(request, 0);
  if (fault && fault->fault == BootFault::kSilent) return;
  const uint8_t command = m[2];
  if (fault && fault->fault == BootFault::kDeviceError) {
    // The memory is finalised although the reply reports an error.
    if (fault->actsAnyway && request == BootRequest::kFinalise) memory_.finalise();
    out.push_back(baseReply(command, {}, fault->error));
    return;
  }
  if (request == BootRequest::kFinalise) {
    memory_.finalise();
    if (personality_.startsOnFinalise && memory_.mainAppValid()) {
      // The reply goes out ahead of the start-up report that the next call may add.
      out.push_back(baseReply(command, {}, 0));
      startMainApplicationLocked(out);
      return;
    }
  } else if (request == BootRequest::kReSync) {
    if (fromProgrammer_) fromProgrammer_->reset();
    if (toProgrammer_) toProgrammer_->reset();
  } else {
    out.push_back(baseReply(command, {}, BootloaderMemory::kErrorAddress));
    return;
  }
  out.push_back(baseReply(command, {}, 0));
}

void BootloaderCore::answerCodec(BootRequest request, const Message& m,
                                   std::vector<Message>& out) {
  const uint8_t command = m[2];
  const uint32_t address = m.size() >= 7 ? u32At(m, 3) : 0;
  const std::optional<BootFaultRule> fault = takeFault(request, address);
  const auto has = [&](BootFault kind) { return fault && fault->fault == kind; };
  if (has(BootFault::kSilent)) return;
  // This answer bypasses codecReply: it is plain and does not move the outgoing key stream.
  if (has(BootFault::kNegativeAck)) {
    LeBytes c;
    c.u32(static_cast<uint32_t>(request));
    out.push_back(bemReply(kMainReply, kNegativeAckCommand, kBootloaderModelId, serial(), c.bytes));
    return;
  }
  const bool refuse = has(BootFault::kDeviceError);
  // A refused request can still change the memory, which lets a test see an error reported for
  // work that was done.
  const bool act = !refuse || fault->actsAnyway;
  const uint32_t capacity = personality_.blockCapacity;
  // A message too short for an address fails from the start, so the cases below leave the memory
  // alone.
  int32_t rc = m.size() >= 7 ? 0 : BootloaderMemory::kErrorAddress;
  LeBytes c;
  std::vector<Message> reports;
  switch (request) {
    case BootRequest::kErasePage: {
      uint32_t start = address, size = 0;
      if (has(BootFault::kOtherRegion)) {
        // Erases nothing and names the unit after the addressed one: with 2048-byte units,
        // 0x08000900 gives 0x08001000.
        start = address - address % personality_.flash.eraseUnit + personality_.flash.eraseUnit;
        size = personality_.flash.eraseUnit;
      } else if (rc == 0 && act) {
        rc = memory_.eraseUnitAt(address, start, size);
      }
      c.u32(start).u32(size);
      break;
    }
    case BootRequest::kWrite:
    case BootRequest::kEepromWrite: {
      const uint32_t n = m.size() >= 8 ? m[7] : 0;
      // Eight bytes precede the data, so 4 data bytes make a 12-byte message. The check keeps the
      // write below from reading past its end.
      if (rc == 0 && (m.size() != 8 + n || n > capacity)) rc = BootloaderMemory::kErrorAddress;
      if (rc == 0 && act) {
        rc = request == BootRequest::kWrite ? memory_.write(address, m.data() + 8, n)
                                            : memory_.eepromWrite(address, m.data() + 8, n);
      }
      c.u32(address).u8(static_cast<uint8_t>(n));
      break;
    }
    case BootRequest::kRead:
    case BootRequest::kEepromRead: {
      const uint32_t n = m.size() >= 8 ? m[7] : 0;
      std::vector<uint8_t> data;
      if (rc == 0 && n > capacity) rc = BootloaderMemory::kErrorAddress;
      if (rc == 0) {
        rc = request == BootRequest::kRead ? memory_.read(address, n, data)
                                           : memory_.eepromRead(address, n, data);
      }
      // A failed or refused read answers with a count of 0 and no data.
      if (rc != 0 || refuse) data.clear();
      c.u32(address).u8(static_cast<uint8_t>(data.size())).raw(data);
      break;
    }
    case BootRequest::kCrc: {
      const uint32_t size = m.size() >= 11 ? u32At(m, 7) : 0;
      uint32_t value = 0;
      if (rc == 0) rc = memory_.crc(address, size, value);
      // Flipping the lowest bit makes the checksum differ from the computed one.
      if (has(BootFault::kWrongCrc)) value ^= 1;
      c.u32(address).u32(size).u32(value);
      break;
    }
    case BootRequest::kEraseSection: {
      const uint32_t last = m.size() >= 11 ? u32At(m, 7) : 0;
      uint32_t start = 0, end = 0;
      if (rc == 0) rc = memory_.sectionOf(address, last, start, end);
      if (has(BootFault::kOtherRegion)) {
        start += personality_.flash.eraseUnit;
        end += personality_.flash.eraseUnit;
      } else if (rc == 0 && act) {
        std::vector<uint8_t> kept;
        // The first unit is saved, erased with the rest and then put back, so the memory looks as
        // if that unit had failed to erase.
        if (has(BootFault::kSectorFails))
          kept = memory_.flashBytes(start, personality_.flash.eraseUnit);
        std::vector<std::pair<uint32_t, uint32_t>> units;
        memory_.eraseSection(address, last, units);
        if (!kept.empty())
          std::copy(kept.begin(), kept.end(),
                    memory_.flash().begin() + (start - personality_.flash.base));
        uint32_t sent = 0;
        for (const auto& [unit, size] : units) {
          // Stops the reports early while the erase itself is complete; the total in those already
          // made still counts all units.
          if (has(BootFault::kProgressStops) && sent == fault->reportsBeforeStop) break;
          // Must be read before `sent` is raised below, as 0 marks the first unit.
          const bool failed = sent == 0 && !kept.empty();
          LeBytes r;
          // Reports count from 1: three units give 1 of 3, 2 of 3 and 3 of 3.
          r.u16(static_cast<uint16_t>(++sent)).u16(static_cast<uint16_t>(units.size()));
          r.u32(unit).u32(unit + size - 1).u32(failed ? 0 : size);
          // Kept as plain content, because codecReply would draw key stream for a report ahead of
          // the answer that is sent before it.
          reports.push_back(r.bytes);
        }
      }
      // `end` is exclusive: 0x08004000 to 0x08008000 is sent as last address 0x08007FFF and size
      // 0x4000.
      c.u32(start).u32(end - 1).u32(end - start);
      break;
    }
    default:
      rc = BootloaderMemory::kErrorAddress;
      break;
  }
  // The rule's error replaces whatever the memory returned.
  if (refuse) rc = fault->error;
  out.push_back(codecReply(command, c.bytes, rc));
  // Progress follows the answer, and only when that reports success.
  if (rc == 0) {
    for (const std::vector<uint8_t>& r : reports) out.push_back(codecReply(kReportCommand, r, 0));
  }
  if (has(BootFault::kBadReport)) {
    // A start-up status one byte long: no reader can make it whole.
    out.push_back(bemReply(kMainReply, kReportCommand, kBootloaderModelId, serial(), {0x01}));
  }
}

}  // namespace Pelorvane::Simulator
