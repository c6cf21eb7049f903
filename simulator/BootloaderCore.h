// The bootloader of a simulated device without its line: the device that carries it (on a
// pseudo-terminal of its own, or behind a gateway's bus) hands it each request and sends what it
// answers. It runs either its main application, which answers a bootloader Connect with the
// header alone (its product model) and restarts into the bootloader, confirming the reset in a
// report; or its bootloader, which answers Connect 1 in full (boot information, and the main
// application when one is valid) and Connect 0 with the header alone (model 40), and serves
// finalise, re-synchronisation, page or section erase (with progress reports), write, read and
// CRC of flash, and the EEPROM (see BootloaderMemory). A main application that is valid starts
// once no request came for a second (checkIdle), or at once after a finalise when the personality
// says so. A main application left on a Connect that asks for the full answer has the bootloader
// wait for its programmer: the second counts only once a request has reached the bootloader. One
// left on a Connect in mode 0 (a reboot) starts again after the second.
// With codec 3 in its boot information it scrambles its codec traffic both ways with its own
// scrambler; a full Connect reply and a re-synchronisation reset both directions.
// Faults can be set per request. Every operation takes the bootloader's lock; the two hooks run
// under it.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "simulator/BootScrambler.h"
#include "simulator/BootloaderMemory.h"

namespace Pelorvane::Simulator {

using Message = std::vector<uint8_t>;

// Requests by identifier and command.
enum class BootRequest : uint16_t {
  kConnect = 0xA600,
  kFinalise = 0xA603,
  kReSync = 0xA610,
  kErasePage = 0xA801,
  kWrite = 0xA802,
  kEraseSection = 0xA803,
  kRead = 0xA804,
  kCrc = 0xA805,
  kEepromWrite = 0xA806,
  kEepromRead = 0xA807,
};

enum class BootFault {
  kSilent,         // no answer at all
  kDeviceError,    // the reply with the rule's error (and nothing done unless actsAnyway)
  kNegativeAck,    // a negative acknowledgement report instead of the reply
  kOtherRegion,    // an erase reply naming the next unit, nothing erased
  kWrongCrc,       // the CRC reply one off
  kBadReport,      // the reply, then a report that does not decode
  kProgressStops,  // section erase progress ends after reportsBeforeStop reports
  kSectorFails,    // the first unit of a section erase is left as it was, its report says so
  kBasicOnly,      // Connect 1 answered with the header alone
};

struct BootFaultRule {
  static constexpr uint32_t kAlways = 0xFFFFFFFF;
  BootRequest request;
  BootFault fault;
  uint32_t times = kAlways;         // matching requests it hits
  std::optional<uint32_t> address{};  // only requests for this address
  int32_t error = BootloaderMemory::kErrorRefused;
  bool actsAnyway = false;
  uint32_t reportsBeforeStop = 0;
};

struct BootPersonality {
  uint32_t bootInfoFormat = 1;  // 1 (no MAC address) or 4 (with it)
  uint8_t architecture = 9;
  FlashGeometry flash;
  uint16_t bootloaderVersion = 1950;
  uint8_t blockCapacity = 128;
  uint8_t streamCodec = 0;   // 0 plain or 3 scrambled, device to programmer
  uint8_t commandCodec = 0;  // programmer to device
  std::optional<ScramblerKey> key;
  uint16_t productModelId = 0x0132;
  std::array<uint8_t, 12> uniqueId{0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
                                   0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B};
  bool startsInMainApplication = false;
  // The bootloader confirms the restart from the main application in a report.
  bool confirmsReset = true;
  // Connect 0 answered in full, like Connect 1.
  bool fullKeepAlive = false;
  // The device restarts into a valid main application as soon as it has answered a finalise.
  bool startsOnFinalise = false;
};

// Boot information format 1 on architecture 9: 256 KiB of flash in 2048-byte pages, a 16 KiB
// bootloader, page erase.
BootPersonality bootV4Personality();
// Format 4 on architecture 11: 512 KiB in 16 KiB sectors, a 32 KiB bootloader, section erase.
BootPersonality bootV5Personality();

struct BootRequestRecord {
  BootRequest request;
  uint32_t address = 0;  // first word of the request; the mode for Connect
  uint32_t length = 0;   // byte count, or the last address of a section
  uint64_t atMs = 0;     // device clock
  bool inMainApplication = false;
};

class BootloaderCore {
 public:
  static constexpr uint16_t kBootloaderModelId = 40;
  static constexpr uint64_t kIdleStartMs = 1000;

  struct Hooks {
    // Requests other than the bootloader's while the main application runs; what the application
    // answers goes to the last argument.
    std::function<void(const Message&, const BootloaderMemory&, std::vector<Message>&)>
        answerMainApplication;
    // The main application has just started.
    std::function<void(const BootloaderMemory&)> onMainApplicationStarted;
  };

  explicit BootloaderCore(const BootPersonality& personality);
  BootloaderCore(const BootloaderCore&) = delete;
  BootloaderCore& operator=(const BootloaderCore&) = delete;

  void setHooks(Hooks hooks);
  // One request; the answers go to `out`. True when the request was the bootloader's own or the
  // main application took it; `unplug` when the cable is to be pulled before answering.
  bool handle(const Message& message, std::vector<Message>& out, bool& unplug);

  void unplugOn(std::function<bool(const BootRequestRecord&)> condition);
  // The same for a request the running main application takes (the whole message, as received).
  void unplugOnApplicationRequest(std::function<bool(const Message&)> condition);
  // The next start of the main application sends no start-up report (once).
  void withholdNextStartupReport();
  void addFault(const BootFaultRule& rule);
  void clearFaults();
  void withMemory(const std::function<void(BootloaderMemory&)>& use);
  void setClock(std::function<uint64_t()> msClock);

  // Starts a valid main application when no request came for kIdleStartMs, its start-up report
  // to `out`; true when the main application runs afterwards.
  bool checkIdle(std::vector<Message>& out);
  // Starts a valid main application now, as at power-up.
  bool startMainApplication(std::vector<Message>& out);
  bool inMainApplication() const;
  const BootPersonality& personality() const { return personality_; }

  std::vector<BootRequestRecord> requests() const;
  size_t requestCount(BootRequest request) const;
  void clearRequests();
  size_t garbledRequests() const;

 private:
  std::optional<BootFaultRule> takeFault(BootRequest request, uint32_t address);
  void answerBootRequest(const Message& m, std::vector<Message>& out, bool& unplug);
  void answerConnect(const Message& request, std::vector<Message>& out);
  void answerBase(BootRequest request, const Message& message, std::vector<Message>& out);
  void answerCodec(BootRequest request, const Message& message, std::vector<Message>& out);
  Message codecReply(uint8_t command, const std::vector<uint8_t>& content, int32_t error);
  Message baseReply(uint8_t command, const std::vector<uint8_t>& content, int32_t error);
  std::vector<uint8_t> fullConnectContent() const;
  uint32_t serial() const;
  void startMainApplicationLocked(std::vector<Message>& out);
  uint64_t nowMs() const;

  mutable std::mutex mutex_;
  BootPersonality personality_;
  BootloaderMemory memory_;
  std::optional<BootScrambler> fromProgrammer_;
  std::optional<BootScrambler> toProgrammer_;
  bool mainApplication_ = false;
  bool awaitsProgrammer_ = false;
  std::vector<BootFaultRule> faults_;
  std::vector<BootRequestRecord> requests_;
  size_t garbled_ = 0;
  std::function<uint64_t()> clock_;
  uint64_t lastRequestMs_ = 0;
  std::function<bool(const BootRequestRecord&)> unplugCondition_;
  std::function<bool(const Message&)> applicationUnplugCondition_;
  bool withholdStartupReport_ = false;
  Hooks hooks_;
};

}  // namespace Pelorvane::Simulator
