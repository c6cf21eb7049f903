// The programmer's operations on the caller's thread: connection, direct requests, and the jobs
// that become a queue of operations for the worker.
#include <cstdio>

#include "foundation/ILogger.h"
#include "programming/ProgramFW_BootV4.h"
#include "programming/ProgramSignals.h"
#include "programming/Programmer.h"
#include "programming/ProgrammerOps.h"
#include "programming/files/IMemBlock.h"

namespace Pelorvane {
namespace {

// A day count above 65535 would lose its upper bits in the cast to the 16-bit field.
uint16_t packedDate(const CalendarDate& date) {
  return static_cast<uint16_t>(dateToDayCount(date));
}

// The bootloader's time unit is 675/512 s.
uint16_t packedTime(const TimeOfDay& time) {
  // Rounds down to whole units: 20:00:00 is 72000 s and gives 54613, and 23:59:59 gives 65535, the
  // top of the 16-bit range. 24:00:00 would give 65536 and wrap to 0. Neighbouring seconds can
  // share a value, as 0 s and 1 s both give 0.
  const uint32_t seconds = static_cast<uint32_t>(time.hours * 3600 + time.minutes * 60 + time.seconds);
  return static_cast<uint16_t>(uint64_t{seconds} * 512 / 675);
}

// Bytes 0x0A then 0x1B give 0A:1B. The colon goes in front of each byte but the first, so none is
// left at the end.
std::string macText(const MacAddress& mac) {
  std::string text;
  for (uint8_t b : mac) {
    char one[4];
    std::snprintf(one, sizeof one, "%02X", b);
    if (!text.empty()) text += ":";
    text += one;
  }
  return text;
}

}  // namespace

// The name completes the developer lines after "Programmer::". The customer texts are whole
// messages printed through %s, so a percent sign in one would appear as it is.
struct Programmer::DirectTexts {
  const char* name;
  const char* devNotConnected;
  const char* custNotConnected;
  const char* custNoImage;
};

// Starts the state machine on the worker and, if asked, waits up to connectMs for the link. With
// wait false the result is true as soon as the start was requested, so it does not show that a
// device answered.
bool Programmer::connect(bool wait) {
  startThread(true);
  callOnWorker([](ProgramFW_BootV4& machine) {
    machine.start();
    return true;
  });
  if (!wait || isConnected()) return true;
  if (sleepUntil([this] { return isConnected(); }, timings_.connectMs)) return true;
  developerLog_->logf(PRGERR_OPERATION, "Programmer::connect > Connection attempt timed out!");
  customerLog_->logf(PRGERR_OPERATION, "Attempt to connect to Bootloader failed: Timed out!");
  return false;
}

// Carries out a request on the worker outside the sequencer's queue and gives back its result. It
// makes the connection itself, and returns false with a line in both logs if there is no link or
// no image. The link is tested first, so that is what gets reported when both are missing.
bool Programmer::directRequest(const DirectTexts& texts,
                               const std::function<bool(ProgramFW_BootV4&, IMemBlock&)>& request) {
  IMemBlock* image = fileManager_.getProductFirmwareMemBlocks();
  // connect(true) returns true after seeing the link up; the second test catches one that dropped
  // in between.
  const bool connected = connect(true) && isConnected();
  if (!connected) {
    developerLog_->logf(PRGERR_OPERATION, "Programmer::%s > not connected to a Device", texts.name);
    customerLog_->logf(PRGERR_OPERATION, "%s", texts.custNotConnected);
    return false;
  }
  if (image == nullptr) {
    developerLog_->logf(PRGERR_OPERATION,
                        "Programmer::%s > Product Firmware MemBlocks not available/invalid",
                        texts.name);
    customerLog_->logf(PRGERR_OPERATION, "%s", texts.custNoImage);
    return false;
  }
  developerLog_->logf(0, "Programmer::%s > Start", texts.name);
  // The lambda refers to this stack frame, which holds because callOnWorker hands back the
  // request's own result and so has to run it first.
  return callOnWorker([&](ProgramFW_BootV4& machine) { return request(machine, *image); });
}

bool Programmer::eraseProductFirmware() {
  static const DirectTexts kTexts{
      "eraseProductFirmware", nullptr,
      "Programmer> Cannot Erase Product Firmware as not connected to a Device",
      "Programmer> Cannot Erase Product Firmware as firmware data not available/invalid"};
  return directRequest(kTexts, [](ProgramFW_BootV4& m, IMemBlock& i) { return m.requestErase(i); });
}

bool Programmer::crcProductFirmware() {
  static const DirectTexts kTexts{
      "crcProductFirmware", nullptr, "Programmer> Cannot CRC Product Firmware: not connected to a Device",
      "Programmer> Cannot CRC Product Firmware as firmware data not available/invalid"};
  return directRequest(kTexts, [](ProgramFW_BootV4& m, IMemBlock& i) { return m.requestCrc(i); });
}

bool Programmer::finaliseProductFirmware() {
  static const DirectTexts kTexts{
      "finaliseProductFirmware", nullptr,
      "Programmer> Cannot Finalise Product Firmware: not connected to a Device",
      "Programmer> Cannot Finalise Product Firmware as firmware data not available/invalid"};
  // The image is not passed on, yet directRequest still insists on one, so finalising fails
  // without a product.
  return directRequest(kTexts, [](ProgramFW_BootV4& m, IMemBlock&) { return m.requestFinalise(); });
}

// Unlike directRequest this makes no attempt to connect: a missing link is an immediate failure.
// It needs no product image either. A read that fails on an existing link is reported to the
// developer log only.
bool Programmer::readBlock(const char* name, const char* customerText,
                           const std::function<bool(ProgramFW_BootV4&)>& read) {
  if (!isConnected()) {
    developerLog_->logf(PRGERR_OPERATION, "Programmer::%s > not connected to a Device", name);
    customerLog_->logf(PRGERR_OPERATION, "%s", customerText);
    return false;
  }
  startThread(true);
  developerLog_->logf(0, "Programmer::%s > Start", name);
  const bool ok = callOnWorker(read);
  if (!ok) developerLog_->logf(PRGERR_OPERATION, "Programmer::%s > Failed, check connection", name);
  return ok;
}

bool Programmer::readBootInfoBlock() {
  return readBlock("readBootInfoBlock", "Programmer> Cannot read BootInfo: not connected to a Device",
                   [](ProgramFW_BootV4& m) { return m.readBootInfo(); });
}

bool Programmer::readOptionBytesBlock() {
  return readBlock("readOptionBytesBlock",
                   "Programmer> Cannot read Option Bytes: not connected to a Device",
                   [](ProgramFW_BootV4& m) { return m.readOptionBytes(); });
}

void Programmer::characteriseProductFirmware(const CalendarDate& date, const TimeOfDay& time,
                                             uint16_t modelId, uint16_t subModelId) {
  developerLog_->log("Programmer::characteriseProductFirmware > Start");
  fileManager_.characteriseProductFirmware(date, time, modelId, subModelId);
}

void Programmer::characteriseFirmware(uint32_t identity) {
  fileManager_.characteriseJqaNmeaName(identity);
}

// Null means there is no update to make. It is not logged here, since the manager gives its own
// reason: a 1960 device offered 1960 gets the line that it is up-to-date. Each call that finds an
// image repeats both messages.
IMemBlock* Programmer::bootBootloaderUpdate() {
  IMemBlock* image = fileManager_.getBootBootloaderMemBlocks();
  if (image != nullptr) {
    developerLog_->log("Compatible Bootloader update available: Device will be updated...");
    customerLog_->log("Bootloader update available: Device will be updated...");
  }
  return image;
}

IMemBlock* Programmer::productFirmwareImage() { return fileManager_.getProductFirmwareMemBlocks(); }

// The common path of the queued jobs. The order matters: refuse if busy, log, fill the queue, then
// start it, because the sequencer runs nothing while its running flag is clear and start() is what
// sets it. With wait false, true means only that the job was started; otherwise the result is that
// of waitUntilIdle.
bool Programmer::startQueued(const char* name, const std::string& startLine, bool wait,
                             const std::function<void()>& queue, bool ownLines) {
  startThread(true);
  if (sequencer_.isBusy()) {
    developerLog_->logf(0, "Programmer::%s > Already in progress...", name);
    customerLog_->log("Programmer> Operation already in progress...");
    return false;
  }
  // ownLines is for jobs whose queue callback logs its own start lines; those then appear only if
  // the job was not refused as busy.
  if (!ownLines) {
    developerLog_->log(startLine.empty() ? std::string("Programmer::") + name + " > Start"
                                         : startLine);
  }
  // Called on this thread before the function returns, which is why the callers' lambdas may
  // capture their parameters by reference.
  queue();
  sequencer_.start();
  return !wait || waitUntilIdle();
}

// The getter can throw as well as return null, for example with -476 when the device's platform
// does not fit the file. That passes straight to the caller, without these messages.
bool Programmer::requireProductImage(const char* name, const char* customerText) {
  if (fileManager_.getProductFirmwareMemBlocks() != nullptr) return true;
  developerLog_->logf(PRGERR_OPERATION,
                      "Programmer::%s > Product Firmware MemBlocks not available/invalid", name);
  customerLog_->logf(PRGERR_OPERATION, "%s", customerText);
  return false;
}

// Asks hasProductFirmware() and not for the image itself, since the getter throws while the
// device's platform is unknown, and the connection may only come with the first queued operation.
// The second operation is given the sequencer, so that it can add to the queue.
bool Programmer::programProductFirmware(bool wait) {
  if (!fileManager_.hasProductFirmware()) {
    developerLog_->logf(
        PRGERR_OPERATION,
        "Programmer::programProductFirmware > Product Firmware MemBlocks not available/invalid");
    customerLog_->logf(PRGERR_OPERATION,
                       "Programmer> Cannot Program Main App as firmware data not available/invalid");
    return false;
  }
  // The budget before the worker runs: a JQA product is characterised further on it.
  const uint64_t byBytes = uint64_t{fileManager_.imageSpan()} * timings_.budgetPerByteMs;
  const uint32_t budget =
      static_cast<uint32_t>(std::max<uint64_t>(byBytes, timings_.budgetMinimumMs));
  // wait is passed as false because the waiting is done below, under the budget.
  const bool queued = startQueued("programProductFirmware", "", false, [this] {
    sequencer_.enqueue(std::make_unique<IProgrammerOpConnectWait>(*this));
    sequencer_.enqueue(std::make_unique<IProgrammerOpQueueMainAppPipeline>(*this, sequencer_));
  });
  if (!queued || !wait) return queued;
  developerLog_->logf(0, "Programmer::programProductFirmware > operation budget %u ms", budget);
  return waitForOperation(budget);
}

bool Programmer::writeProductFirmware(bool wait) {
  if (!requireProductImage("writeProductFirmware",
                           "Programmer> Cannot Write Product Firmware as firmware data not "
                           "available/invalid")) {
    return false;
  }
  // The operation gets a reference to the file manager's image, so with wait false that image must
  // stay valid until the job ends.
  IMemBlock& image = *fileManager_.getProductFirmwareMemBlocks();
  return startQueued("writeProductFirmware", "", wait, [&] {
    sequencer_.enqueue(std::make_unique<IProgrammerOpConnectWait>(*this));
    sequencer_.enqueue(std::make_unique<IProgrammerOpWriteMainApp>(*this, image));
    sequencer_.enqueue(std::make_unique<IProgrammerOpDisconnect>(*this));
  });
}

// The loaded product only supplies the address ranges; the data read goes to target. With wait
// false the worker is still using target after this returns, so the caller has to keep it alive
// and leave it alone until the job ends.
bool Programmer::readProductFirmware(bool wait, IMemBlock& target) {
  if (!requireProductImage("readProductFirmware",
                           "Programmer> Cannot Read Product Firmware as firmware data not "
                           "available/invalid")) {
    return false;
  }
  std::vector<AddressRange> pages;
  fileManager_.getProductFirmwareMemBlocks()->pages(128, pages);
  return startQueued("readProductFirmware", "", wait, [&] {
    sequencer_.enqueue(std::make_unique<IProgrammerOpConnectWait>(*this));
    sequencer_.enqueue(std::make_unique<IProgrammerOpReadMainApp>(*this, pages, target));
    sequencer_.enqueue(std::make_unique<IProgrammerOpDisconnect>(*this));
  });
}

bool Programmer::readEeprom(bool wait, IMemBlock& image) {
  return startQueued("readEeprom", "", wait, [&] {
    sequencer_.enqueue(std::make_unique<IProgrammerOpConnectWait>(*this));
    sequencer_.enqueue(std::make_unique<IProgrammerOpReadEeprom>(*this, image));
    sequencer_.enqueue(std::make_unique<IProgrammerOpDisconnect>(*this));
  });
}

// The operation is given image by reference and runs on the worker, so with wait false the caller
// must keep it alive and unchanged until the job ends. No product image is needed.
bool Programmer::writeEeprom(bool wait, IMemBlock& image) {
  return startQueued("writeEeprom", "", wait, [&] {
    sequencer_.enqueue(std::make_unique<IProgrammerOpConnectWait>(*this));
    sequencer_.enqueue(std::make_unique<IProgrammerOpWriteEeprom>(*this, image));
    sequencer_.enqueue(std::make_unique<IProgrammerOpDisconnect>(*this));
  });
}

// ConnectWait, ReadBootInfo, the set, ReadBootInfo, the check, Disconnect.
template <typename Set, typename Check, typename... Args>
static void queueSetAndCheck(ProgrammerOpSequencer& sequencer, IProgrammerOpHost& host,
                             Args... args) {
  sequencer.enqueue(std::make_unique<IProgrammerOpConnectWait>(host));
  sequencer.enqueue(std::make_unique<IProgrammerOpReadBootInfo>(host));
  // Set and Check must both accept the host followed by the same arguments. These are used twice,
  // so they must not be moved into the first.
  sequencer.enqueue(std::make_unique<Set>(host, args...));
  // Read again so that the check has boot information from after the write, not from before it.
  sequencer.enqueue(std::make_unique<IProgrammerOpReadBootInfo>(host));
  sequencer.enqueue(std::make_unique<Check>(host, args...));
  sequencer.enqueue(std::make_unique<IProgrammerOpDisconnect>(host));
}

bool Programmer::setBootloaderSerialNumber(bool wait, uint32_t serial) {
  return startQueued("setBootloaderSerialNumber", "", wait, [&] {
    queueSetAndCheck<IProgrammerOpSetSerial, IProgrammerOpCheckSerial>(sequencer_, *this, serial);
  });
}

bool Programmer::setBootloaderHardwareId(bool wait, uint32_t hardwareId) {
  return startQueued("setBootloaderHardwareId", "", wait, [&] {
    queueSetAndCheck<IProgrammerOpSetHardwareId, IProgrammerOpCheckHardwareId>(sequencer_, *this,
                                                                               hardwareId);
  });
}

bool Programmer::setBootloaderFirmwareCrc(bool wait, uint32_t crc) {
  return startQueued("setBootloaderFirmwareCrc", "", wait, [&] {
    queueSetAndCheck<IProgrammerOpSetBootloaderCrc, IProgrammerOpCheckBootloaderCrc>(
        sequencer_, *this, crc);
  });
}

bool Programmer::setBootloaderDateTime(bool wait, const CalendarDate& date,
                                       const TimeOfDay& time) {
  // Packed once, and the same two values go to the set and the check. The rounding in packedTime
  // therefore cannot make them differ: 00:00:01 is written as 0 and checked as 0.
  const uint16_t d = packedDate(date);
  const uint16_t t = packedTime(time);
  return startQueued("setBootloaderDateTime", "", wait, [&] {
    queueSetAndCheck<IProgrammerOpSetBootloaderDateTime, IProgrammerOpCheckBootloaderDateTime>(
        sequencer_, *this, d, t);
  });
}

bool Programmer::setBootloaderMacAddress(bool wait, const std::optional<MacAddress>& mac) {
  // A missing address becomes a default MacAddress that is written and checked like any other;
  // leaving mac out does not skip the step.
  const MacAddress value = mac.value_or(MacAddress{});
  return startQueued("setBootloaderMacAddress", "", wait, [&] {
    queueSetAndCheck<IProgrammerOpSetMacAddress, IProgrammerOpCheckMacAddress>(sequencer_, *this,
                                                                               value);
  });
}

bool Programmer::setOptionBytes(bool wait, uint8_t first, uint8_t second) {
  char line[96];
  std::snprintf(line, sizeof line,
                "Programmer::setOptionBytes > Set 'Option Bytes' to: 0x%02X, 0x%02X", first, second);
  // The start line shows the bytes, so it is built above and passed in. After the write the option
  // bytes are read back, in place of the boot information that the other setters use.
  return startQueued("setOptionBytes", line, wait, [&] {
    sequencer_.enqueue(std::make_unique<IProgrammerOpConnectWait>(*this));
    sequencer_.enqueue(std::make_unique<IProgrammerOpSetOptionBytes>(*this, first, second));
    sequencer_.enqueue(std::make_unique<IProgrammerOpReadOptionBytes>(*this));
    // The first byte is the low one: 0x34 and 0x12 make 0x1234. The shift binds tighter than the
    // or.
    sequencer_.enqueue(std::make_unique<IProgrammerOpCheckOptionBytes>(
        *this, static_cast<uint16_t>(first | second << 8)));
    sequencer_.enqueue(std::make_unique<IProgrammerOpDisconnect>(*this));
  });
}

// Fills the queue for sBC and cBC from within startQueued's callback, before the sequencer starts.
// With set true it queues five writes, a fresh read and five checks, 15 operations in all.
// Otherwise the five checks use the first read directly, as nothing was written, which makes 9.
void Programmer::queueCharacterisation(bool set, uint32_t serial, uint32_t hardwareId,
                                       uint32_t crc, uint16_t date, uint16_t time,
                                       const MacAddress& mac) {
  auto& s = sequencer_;
  s.enqueue(std::make_unique<IProgrammerOpConnectWait>(*this));
  s.enqueue(std::make_unique<IProgrammerOpReadBootInfo>(*this));
  if (set) {
    s.enqueue(std::make_unique<IProgrammerOpSetSerial>(*this, serial));
    s.enqueue(std::make_unique<IProgrammerOpSetHardwareId>(*this, hardwareId));
    s.enqueue(std::make_unique<IProgrammerOpSetMacAddress>(*this, mac));
    s.enqueue(std::make_unique<IProgrammerOpSetBootloaderCrc>(*this, crc));
    s.enqueue(std::make_unique<IProgrammerOpSetBootloaderDateTime>(*this, date, time));
    s.enqueue(std::make_unique<IProgrammerOpReadBootInfo>(*this));
    s.enqueue(std::make_unique<IProgrammerOpCheckSerial>(*this, serial));
    s.enqueue(std::make_unique<IProgrammerOpCheckHardwareId>(*this, hardwareId));
    s.enqueue(std::make_unique<IProgrammerOpCheckMacAddress>(*this, mac));
    s.enqueue(std::make_unique<IProgrammerOpCheckBootloaderCrc>(*this, crc));
    s.enqueue(std::make_unique<IProgrammerOpCheckBootloaderDateTime>(*this, date, time));
  } else {
    s.enqueue(std::make_unique<IProgrammerOpCheckSerial>(*this, serial));
    s.enqueue(std::make_unique<IProgrammerOpCheckHardwareId>(*this, hardwareId));
    s.enqueue(std::make_unique<IProgrammerOpCheckBootloaderCrc>(*this, crc));
    s.enqueue(std::make_unique<IProgrammerOpCheckBootloaderDateTime>(*this, date, time));
    s.enqueue(std::make_unique<IProgrammerOpCheckMacAddress>(*this, mac));
  }
  s.enqueue(std::make_unique<IProgrammerOpConnectWait>(*this));
  s.enqueue(std::make_unique<IProgrammerOpDisconnect>(*this));
}

// Writes the whole characterisation in one job and checks it. The final argument turns on
// ownLines, so the lines logged in the callback replace the start line, and the name given to
// startQueued appears only if the sequencer is busy.
bool Programmer::sBC(bool wait, uint32_t serial, uint32_t hardwareId, uint32_t crc,
                     const CalendarDate& date, const TimeOfDay& time,
                     const std::optional<MacAddress>& mac) {
  const MacAddress value = mac.value_or(MacAddress{});
  const std::string macLine = macText(value);
  return startQueued("setBootloaderCharacterisation", "", wait, [&] {
    developerLog_->logf(0, "Programmer::sBC > Setting Device's Serial ID to %u", serial);
    developerLog_->logf(0, "Programmer::sBC > Setting Device's Hardware ID to 0x%08X", hardwareId);
    developerLog_->logf(0, "Programmer::sBC > Setting Bootloader's Firmware CRC to 0x%08X", crc);
    developerLog_->logf(0, "Programmer::sBC > Setting Bootloader's Date to %02u/%02u/%02u",
                        unsigned(date.day), unsigned(date.month), unsigned(date.year));
    developerLog_->logf(0, "Programmer::sBC > Setting Bootloader's Time to %02u:%02u:%02u",
                        unsigned(time.hours), unsigned(time.minutes), unsigned(time.seconds));
    developerLog_->logf(0, "Programmer::sBC > Setting Device's MAC Address to %s", macLine.c_str());
    // The log shows the time as given, while the device gets it packed: 12:00:01 is 43201 s and
    // becomes 32768, the same as 12:00:00.
    queueCharacterisation(true, serial, hardwareId, crc, packedDate(date), packedTime(time), value);
  }, /*startLine=*/true);
}

// Compares the device with the given values and writes none of them. A missing mac is still
// compared, as the default address, so it does not mean that any address will do.
bool Programmer::cBC(bool wait, uint32_t serial, uint32_t hardwareId, uint32_t crc,
                     const CalendarDate& date, const TimeOfDay& time,
                     const std::optional<MacAddress>& mac) {
  const MacAddress value = mac.value_or(MacAddress{});
  const std::string macLine = macText(value);
  return startQueued("checkBootloaderCharacterisation", "", wait, [&] {
    developerLog_->logf(0, "Programmer::cBC > Checking if Device's Serial ID is %u", serial);
    developerLog_->logf(0, "Programmer::cBC > Checking if Device's Hardware ID is 0x%08X",
                        hardwareId);
    developerLog_->logf(0, "Programmer::cBC > Checking if Bootloader's Firmware CRC is 0x%08X", crc);
    developerLog_->logf(0, "Programmer::cBC > Checking if Bootloader's Date is %02u/%02u/%02u",
                        unsigned(date.day), unsigned(date.month), unsigned(date.year));
    developerLog_->logf(0, "Programmer::cBC > Checking if Bootloader's Time is %02u:%02u:%02u",
                        unsigned(time.hours), unsigned(time.minutes), unsigned(time.seconds));
    developerLog_->logf(0, "Programmer::cBC > Checking if Device's MAC Address is %s",
                        macLine.c_str());
    // The time is compared in packed form, so a device set to 12:00:00 also passes for 12:00:01.
    queueCharacterisation(false, serial, hardwareId, crc, packedDate(date), packedTime(time),
                          value);
  }, /*startLine=*/true);
}

}  // namespace Pelorvane
