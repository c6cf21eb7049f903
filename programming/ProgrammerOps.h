// The programmer's operations. A request operation asks the machine on its first execute (a
// refusal fails the sequence) and is done once the machine's completion flag is set; a check
// decides at once; ConnectWait, Wait and Disconnect steer the run. Images are not owned: they
// belong to the file manager or to the caller and outlive the sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "programming/IProgramFW.h"
#include "programming/ProgrammerOpSequencer.h"
#include "programming/files/MemBlock.h"

namespace Pelorvane {

class IProgrammerOpConnectWait : public IProgrammerOp {
 public:
  explicit IProgrammerOpConnectWait(IProgrammerOpHost& host) : IProgrammerOp(host, 1) {}
  int32_t execute() override;
};

// Refreshes the sequencer's activity while it waits; done on the first turn after the due tick.
class IProgrammerOpWait : public IProgrammerOp {
 public:
  IProgrammerOpWait(IProgrammerOpHost& host, int32_t delayMs)
      : IProgrammerOp(host, 1), delayMs_(delayMs) {}
  int32_t execute() override;
  void reset() override;

 private:
  int32_t delayMs_;
  uint32_t startTick_ = 0;
  uint32_t dueTick_ = 0;
};

class IProgrammerOpDisconnect : public IProgrammerOp {
 public:
  explicit IProgrammerOpDisconnect(IProgrammerOpHost& host) : IProgrammerOp(host, 2) {}
  int32_t execute() override;
};

// A request to the machine, then its completion flag.
class IProgrammerOpRequest : public IProgrammerOp {
 public:
  IProgrammerOpRequest(IProgrammerOpHost& host, int32_t id, std::function<bool()> request,
                       std::function<bool()> done)
      : IProgrammerOp(host, id), request_(std::move(request)), done_(std::move(done)) {}
  int32_t execute() override;

 private:
  std::function<bool()> request_;
  std::function<bool()> done_;
};

// A check of what the machine read: every execute decides.
class IProgrammerOpCheck : public IProgrammerOp {
 public:
  IProgrammerOpCheck(IProgrammerOpHost& host, int32_t id, std::function<bool()> check)
      : IProgrammerOp(host, id), check_(std::move(check)) {}
  int32_t execute() override { return check_() ? OP_DONE : OP_FAILED; }

 private:
  std::function<bool()> check_;
};

class IProgrammerOpReadBootInfo : public IProgrammerOpRequest {
 public:
  explicit IProgrammerOpReadBootInfo(IProgrammerOpHost& host);
};
class IProgrammerOpSetSerial : public IProgrammerOpRequest {
 public:
  IProgrammerOpSetSerial(IProgrammerOpHost& host, uint32_t serial);
};
class IProgrammerOpCheckSerial : public IProgrammerOpCheck {
 public:
  IProgrammerOpCheckSerial(IProgrammerOpHost& host, uint32_t serial);
};
class IProgrammerOpSetBootloaderDateTime : public IProgrammerOpRequest {
 public:
  IProgrammerOpSetBootloaderDateTime(IProgrammerOpHost& host, uint16_t date, uint16_t time);
};
class IProgrammerOpCheckBootloaderDateTime : public IProgrammerOpCheck {
 public:
  IProgrammerOpCheckBootloaderDateTime(IProgrammerOpHost& host, uint16_t date, uint16_t time);
};
class IProgrammerOpSetHardwareId : public IProgrammerOpRequest {
 public:
  IProgrammerOpSetHardwareId(IProgrammerOpHost& host, uint32_t hardwareId);
};
class IProgrammerOpCheckHardwareId : public IProgrammerOpCheck {
 public:
  IProgrammerOpCheckHardwareId(IProgrammerOpHost& host, uint32_t hardwareId);
};
class IProgrammerOpSetBootloaderCrc : public IProgrammerOpRequest {
 public:
  IProgrammerOpSetBootloaderCrc(IProgrammerOpHost& host, uint32_t crc);
};
class IProgrammerOpCheckBootloaderCrc : public IProgrammerOpCheck {
 public:
  IProgrammerOpCheckBootloaderCrc(IProgrammerOpHost& host, uint32_t crc);
};
class IProgrammerOpSetMacAddress : public IProgrammerOpRequest {
 public:
  IProgrammerOpSetMacAddress(IProgrammerOpHost& host, const MacAddress& mac);
};
class IProgrammerOpCheckMacAddress : public IProgrammerOpCheck {
 public:
  IProgrammerOpCheckMacAddress(IProgrammerOpHost& host, const MacAddress& mac);
};
class IProgrammerOpReadOptionBytes : public IProgrammerOpRequest {
 public:
  explicit IProgrammerOpReadOptionBytes(IProgrammerOpHost& host);
};
class IProgrammerOpSetOptionBytes : public IProgrammerOpRequest {
 public:
  IProgrammerOpSetOptionBytes(IProgrammerOpHost& host, uint8_t first, uint8_t second);
};
class IProgrammerOpCheckOptionBytes : public IProgrammerOpCheck {
 public:
  IProgrammerOpCheckOptionBytes(IProgrammerOpHost& host, uint16_t value);
};
class IProgrammerOpEraseMainApp : public IProgrammerOpRequest {
 public:
  IProgrammerOpEraseMainApp(IProgrammerOpHost& host, IMemBlock& image);
};
class IProgrammerOpWriteMainApp : public IProgrammerOpRequest {
 public:
  IProgrammerOpWriteMainApp(IProgrammerOpHost& host, IMemBlock& image);
};
class IProgrammerOpCrcMainApp : public IProgrammerOpRequest {
 public:
  IProgrammerOpCrcMainApp(IProgrammerOpHost& host, IMemBlock& image);
};
class IProgrammerOpFinaliseMainApp : public IProgrammerOpRequest {
 public:
  explicit IProgrammerOpFinaliseMainApp(IProgrammerOpHost& host);
};
class IProgrammerOpReadMainApp : public IProgrammerOpRequest {
 public:
  IProgrammerOpReadMainApp(IProgrammerOpHost& host, std::vector<AddressRange> ranges,
                           IMemBlock& image);
};
class IProgrammerOpReadEeprom : public IProgrammerOpRequest {
 public:
  IProgrammerOpReadEeprom(IProgrammerOpHost& host, IMemBlock& image);
};
class IProgrammerOpWriteEeprom : public IProgrammerOpRequest {
 public:
  IProgrammerOpWriteEeprom(IProgrammerOpHost& host, IMemBlock& image);
};

// Appends the steps of a product-firmware run behind itself: the bootloader update when one
// applies, then erase, write, CRC and finalise of the product image, a wait for the restart, a
// reconnection and the end of the run.
class IProgrammerOpQueueMainAppPipeline : public IProgrammerOp {
 public:
  IProgrammerOpQueueMainAppPipeline(IProgrammerOpHost& host, ProgrammerOpSequencer& sequencer)
      : IProgrammerOp(host, 17), sequencer_(sequencer) {}
  int32_t execute() override;

 private:
  void appendImageSteps(IMemBlock& image);
  ProgrammerOpSequencer& sequencer_;
};

}  // namespace Pelorvane
