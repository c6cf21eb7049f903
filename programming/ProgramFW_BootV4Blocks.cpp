// The block states of the bootloader machine: each walks a list of address ranges with one
// command per range, retrying through the machine's retry and restart policy.
#include <algorithm>

#include "commands/IEndPoint.h"
#include "foundation/DesktopErr.h"
#include "programming/ProgramFW_BootV4.h"
#include "programming/files/ProgramModifyBase.h"

namespace Pelorvane {
namespace {

// The range stays and the state waits for something else (erase progress) to move it on.
constexpr int32_t kHold = 1;

// The page holding the table pointer goes to the front: erased first and, since writes take
// from the end, written last. Until a write ends, no table on the device leads into an image
// that is not whole.
void moveLastToFront(std::deque<AddressRange>& list) {
  if (list.size() <= 2) return;
  // {A, B, C} becomes {C, A, B}. Erase, which takes from the front, then works through C, A, B,
  // while write, which takes from the back, goes B, A, C.
  list.push_front(list.back());
  list.pop_back();
}

// The image fills a vector, but the states consume ranges from either end and moveLastToFront
// pushes at the front, so the list is handed on as a deque.
std::deque<AddressRange> pagesOf(IMemBlock& image, uint32_t pageSize) {
  std::vector<AddressRange> pages;
  image.pages(pageSize, pages);
  return {pages.begin(), pages.end()};
}

// The CRC in the main-application record of an image, found through the table its pointer at
// the end of flash names; none when the image has no such table.
std::optional<uint32_t> mainAppCrcOf(const IMemBlock& image, uint8_t architecture) {
  FlashLayout layout{};
  // A layout whose mainPointer is zero has no table to follow, so it ends the search just as an
  // unknown architecture does.
  if (!flashLayoutFor(architecture, image.lowestAddress(), layout) || layout.mainPointer == 0) {
    return std::nullopt;
  }
  uint8_t probe = 0;
  // The one-byte probe asks whether the image has data at the pointer's address. An image without
  // it, such as a partial one, gives no CRC instead of a table address read from a gap.
  if (!image.tryReadU8(layout.mainPointer, probe)) return std::nullopt;
  const uint32_t table = image.readU32(layout.mainPointer);
  // The table address comes out of the image itself, so it must lie strictly inside flash before
  // anything is read through it. The very first flash address is refused too.
  if (table <= layout.flashStart || table >= layout.flashEnd) return std::nullopt;
  // An entry is 8 bytes: an id, then the address of its record, which holds the CRC 4 bytes in.
  // For i = 2 the id is read at table + 16, the record address at table + 20 and the CRC at record
  // + 4. The first matching entry wins.
  for (uint32_t i = 0; i < kCvtEntriesRead; ++i) {
    if (image.readU32(table + 8 * i) == kCvtMainAppInfo) {
      return image.readU32(image.readU32(table + 8 * i + 4) + 4);
    }
  }
  return std::nullopt;
}

}  // namespace

// The fixed description of one block state. runBlockState, finishBlock and failBlock work from it,
// while what changes during the walk (the list, the retry count, the flags) lives in the machine.
struct ProgramFW_BootV4::BlockState {
  const char* name;
  // Runs one range when dispatched. finishBlock and a retry post it again, so the machine returns
  // to its queue between ranges.
  int32_t blockSignal;
  // The member that keeps the code of the latest failed attempt, to be reported once the retries
  // have run out.
  int32_t ProgramFW_BootV4::*lastError;
  bool resyncOnRetry;
  // Which end of blocks_ is worked on. Picking a range and removing it both go by this flag; if
  // they disagreed, a range not yet done would be dropped.
  bool takeLast;
  // Messages for every signal, not only the exit.
  bool verbose;
  // The start notification and the block list.
  void (ProgramFW_BootV4::*start)();
  // One command for one range: 0 done, kHold to wait, or a negative code of a failed attempt.
  int32_t (ProgramFW_BootV4::*run)(const AddressRange&);
  // Runs on PRGSIG_STATE_COMPLETE, once the list is empty, and names the next state. It may throw
  // instead, as the CRC check does.
  PsmDispatchResult (*complete)(ProgramFW_BootV4&);
};

namespace {

using Self = ProgramFW_BootV4;

// Shared by both erase states, so a listener can't tell from this notification which kind of erase
// ran.
PsmDispatchResult eraseDone(Self& m) {
  m.notifyEraseComplete();
  return PsmDispatchResult::to(PRGSTATE_CONNECTED);
}

PsmDispatchResult writeDone(Self& m) {
  m.notifyWriteComplete();
  return PsmDispatchResult::to(PRGSTATE_CONNECTED);
}

// runBlockState does not announce PRGSIG_STATE_COMPLETE even for a verbose state, so this step
// sends its own message.
PsmDispatchResult writeEepromDone(Self& m) {
  m.notifyMessage("ProgramFW_BootV4::sttWriteEE (PRGSIG_STATE_COMPLETE)");
  m.notifyEepromWriteComplete();
  return PsmDispatchResult::to(PRGSTATE_CONNECTED);
}

}  // namespace

// The run functions call this while their range is still in blocks_, so done counts the ranges
// finished before it: of 5 ranges the first reports 0 and the last reports 4.
Progress ProgramFW_BootV4::progressOf(const AddressRange& range) const {
  Progress p;
  p.total = blockTotal_;
  p.done = blockTotal_ - blocks_.size();
  p.first = range.start;
  p.end = range.end;
  return p;
}

// Keeps at most one block signal in the queue. Two of them would run two commands where one was
// meant. runBlockState clears the flag when the signal arrives, before the command runs, so that
// finishing the range can post the next one.
void ProgramFW_BootV4::postBlock(int32_t signal) {
  if (blockQueued_) return;
  blockQueued_ = true;
  post(signal);
}

// Ends the range in hand and moves the walk on. It is called from runBlockState for commands done
// at once, and from sttEraseV2 when the last progress report has come.
void ProgramFW_BootV4::finishBlock(const BlockState& state) {
  // The retry limit applies to a single range, so a success gives the next range a fresh count.
  retryCount_ = 0;
  if (state.takeLast) {
    blocks_.pop_back();
  } else {
    blocks_.pop_front();
  }
  if (blocks_.empty()) {
    post(PRGSIG_STATE_COMPLETE);
  } else {
    postBlock(state.blockSignal);
  }
}

// Records a failed attempt and hands the decision to incRestarts. The range is not removed, so the
// next block signal repeats the same one.
void ProgramFW_BootV4::failBlock(const BlockState& state, int32_t code) {
  // Stored before incRestarts, because PRGSIG_RETRIES_EXCEEDED later reports the code from this
  // member.
  this->*state.lastError = code;
  // These two are the machine's own findings, not a command's result: tell them at once.
  if (code == PRGERR_NO_BLOCKS || code == PRGERR_ERASE_REGION) notifyCommandError(code);
  incRestarts();
}

// The common event handler of the block states. Entry builds the list and posts the first block
// signal; each block signal then runs one command and ends in finishBlock, failBlock or a wait.
// Signals it does not know are returned as not handled.
PsmDispatchResult ProgramFW_BootV4::runBlockState(const BlockState& state, const PsmEvent& event) {
  const int32_t signal = event.signal();
  const auto say = [&](const char* what) {
    notifyMessage(std::string("ProgramFW_BootV4::") + state.name + " (" + what + ")");
  };
  if (state.verbose && (signal == PSIG_ENTRY || signal == state.blockSignal ||
                        signal == PRGSIG_COMMAND_RETRY || signal == PRGSIG_RETRIES_EXCEEDED)) {
    say(programSignalName(signal));
  }
  switch (signal) {
    case PSIG_ENTRY:
      retryCount_ = 0;
      // A state can be left with its block signal still marked as queued. Without this reset the
      // first postBlock here would do nothing and the state would stand still.
      blockQueued_ = false;
      (this->*state.start)();
      // Posted even when the list is empty; the block signal then reports PRGERR_NO_BLOCKS. If the
      // start function throws, this line is not reached and no command is sent.
      postBlock(state.blockSignal);
      return PsmDispatchResult::handled();
    case PSIG_EXIT:
      say("PSIG_EXIT");
      return PsmDispatchResult::handled();
    case PRGSIG_COMMAND_RETRY:
      // The resync has to come before the repeated command, so that the command is sent with the
      // scramblers back in step.
      if (state.resyncOnRetry) encryptorResync();
      postBlock(state.blockSignal);
      return PsmDispatchResult::handled();
    case PRGSIG_RETRIES_EXCEEDED:
      // The last attempt's code is told here, on the way back to connecting. For the two codes
      // that failBlock reports at once, the listener therefore hears the last failure twice.
      notifyCommandError(this->*state.lastError);
      return PsmDispatchResult::to(PRGSTATE_CONNECT);
    case PRGSIG_STATE_COMPLETE:
      return state.complete(*this);
    default:
      break;
  }
  if (signal != state.blockSignal) return PsmDispatchResult::notHandled();
  // Cleared before the command runs, since finishBlock may want to queue the next block signal
  // during this same call.
  blockQueued_ = false;
  if (blocks_.empty()) {
    // An empty list takes the ordinary retry ladder. The list is not rebuilt on a retry, so the
    // attempts fail alike until the state gives up.
    failBlock(state, PRGERR_NO_BLOCKS);
    return PsmDispatchResult::handled();
  }
  // A copy, not a reference: finishBlock removes the element from the list.
  const AddressRange range = state.takeLast ? blocks_.back() : blocks_.front();
  const int32_t rc = (this->*state.run)(range);
  // A negative code fails the attempt, and kHold leaves the range in place with nothing posted.
  // Any other value counts as done.
  if (rc < 0) {
    failBlock(state, rc);
  } else if (rc != kHold) {
    finishBlock(state);
  }
  return PsmDispatchResult::handled();
}

void ProgramFW_BootV4::checkMainAppStart(const char* origin) {
  // An image that starts exactly at the main application's start address passes; one byte lower is
  // refused.
  if (target_->lowestAddress() < bootInfo_.mainAppStartAddress()) {
    throw DesktopErr(PRGERR_OVERLAPS_BOOTLOADER, "Main Application overlaps Bootloader", origin);
  }
}

// Erase, page by page.

void ProgramFW_BootV4::buildEraseList() {
  notifyEraseStart();
  blocks_ = pagesOf(*target_, bootInfo_.erasePageSize());
  moveLastToFront(blocks_);
  blockTotal_ = blocks_.size();
  // Throws while the state is still being entered, before the first block signal is posted, so an
  // overlapping image causes no erase command.
  checkMainAppStart("ProgramFW_BootV4::sttErase");
}

// Erases the page holding range.start and checks that the device names a region containing that
// address. For a page at 0x08004000, an answer of 0x08004800 with size 0x800 gives
// PRGERR_ERASE_REGION and so a retry.
int32_t ProgramFW_BootV4::eraseBlock(const AddressRange& range) {
  DecodeBootResult_s reply{};
  const int32_t rc = endPoint().bootEraseFlash(range.start, &reply);
  if (rc != 0) return rc;
  notifyEraseProgress(progressOf(range));
  // Summed in 64 bits, because a region ending at the top of the address space would wrap:
  // 0xFFFFF800 + 0x800 is 0 in 32 bits.
  const uint64_t end = uint64_t{reply.startAddress} + reply.size;
  if (range.start < reply.startAddress || range.start >= end) return PRGERR_ERASE_REGION;
  return 0;
}

PsmDispatchResult ProgramFW_BootV4::sttErase(const PsmEvent& event) {
  // Static and const, so failBlock, finishBlock and runBlockState see the same description for the
  // whole life of the state.
  static const BlockState kState{
      "sttErase", PRGSIG_ERASE_BLOCK,    &Self::eraseError_, true,      false,
      false,      &Self::buildEraseList, &Self::eraseBlock,  &eraseDone};
  return runBlockState(kState, event);
}

// Erase by sections: the device answers, then reports its progress until the section is done.

void ProgramFW_BootV4::buildEraseV2List() {
  notifyEraseStart();
  // One range becomes one erase command here, so neighbouring blocks are joined first to keep the
  // number of sections small.
  target_->coalesce();
  std::vector<AddressRange> ranges;
  target_->ranges(ranges);
  blocks_.assign(ranges.begin(), ranges.end());
  blockTotal_ = blocks_.size();
  awaitingEraseReports_ = false;
  forgetEraseReport();
  checkMainAppStart("ProgramFW_BootV4::sttEraseV2");
}

int32_t ProgramFW_BootV4::eraseV2Block(const AddressRange& range) {
  // Whatever an earlier attempt left behind is dropped before the command goes out; otherwise its
  // last report could finish this section too early.
  awaitingEraseReports_ = false;
  forgetEraseReport();
  DecodeBootCrc_s reply{};
  // This command takes the last address of the section, inclusive, not a length or an end one past
  // it.
  const int32_t rc = endPoint().bootEraseFlashV2(range.start, range.lastAddress(), &reply);
  if (rc != 0) return rc;
  notifyEraseProgress(progressOf(range));
  // The first two reply values are the bounds the device accepted. The whole range must lie within
  // them, or the attempt fails.
  if (range.start < reply.values[0] || range.lastAddress() > reply.values[1]) {
    return PRGERR_ERASE_REGION;
  }
  // Set after the answer has been accepted, and from here on reports count. kHold keeps the range
  // at the front of the list until the poll in sttEraseV2 finishes it.
  awaitingEraseReports_ = true;
  return kHold;
}

// Adds the handling of progress reports to the common walk. Polls are dealt with here, while a
// retry and the exit first clear the report state and then go on to runBlockState like the other
// signals.
PsmDispatchResult ProgramFW_BootV4::sttEraseV2(const PsmEvent& event) {
  static const BlockState kState{
      "sttEraseV2", PRGSIG_ERASE_BLOCK,      &Self::eraseV2Error_, true,      false,
      false,        &Self::buildEraseV2List, &Self::eraseV2Block,  &eraseDone};
  switch (event.signal()) {
    case PRGSIG_ERASE_POLL: {
      if (!awaitingEraseReports_) {
        // A report of an erase that was not accepted, or of a section already done.
        forgetEraseReport();
        return PsmDispatchResult::handled();
      }
      const std::optional<DecodeBootEraseFlashV2Report_s> report = takeEraseReport();
      if (!report) return PsmDispatchResult::handled();
      // Tested before the step count, so a failing report is not taken for the end of the section
      // even if its steps are equal.
      if (report->sectorSize == 0) {
        // The device could not erase a sector of the section.
        awaitingEraseReports_ = false;
        failBlock(kState, PRGERR_ERASE_REGION);
        return PsmDispatchResult::handled();
      }
      // Reports with step below stepCount change nothing. With 5 steps, reports 1 to 4 are passed
      // over and the fifth removes the range.
      if (report->step == report->stepCount) {
        // Switched off first, so that a repeated final report cannot remove the next section
        // before its own command has run.
        awaitingEraseReports_ = false;
        finishBlock(kState);
      }
      return PsmDispatchResult::handled();
    }
    case PRGSIG_COMMAND_RETRY:
      awaitingEraseReports_ = false;
      forgetEraseReport();
      break;
    case PSIG_EXIT:
      awaitingEraseReports_ = false;
      endPoint().unsubscribeBootCodecReports();
      break;
    default:
      break;
  }
  return runBlockState(kState, event);
}

// Write: the pages are taken from the end, the pointer page last.

void ProgramFW_BootV4::buildWriteList() {
  notifyWriteStart();
  blocks_ = pagesOf(*target_, maxBlockSize());
  moveLastToFront(blocks_);
  blockTotal_ = blocks_.size();
  // An image without a main-application record leaves the stored CRC as it was.
  if (std::optional<uint32_t> crc = mainAppCrcOf(*target_, bootInfo_.getMicroArchitectureId())) {
    writtenMainAppCrc_ = crc;
  }
}

// Sends one page. The length goes out in a single byte, so a range must not be longer than 255
// bytes; the list is cut by maxBlockSize() for that reason.
int32_t ProgramFW_BootV4::writeBlock(const AddressRange& range) {
  PeloBuf bytes(kCommandDataLimit);
  const uint32_t length = target_->readPage(range, bytes);
  DecodeBootResult_s reply{};
  const int32_t rc =
      endPoint().bootWriteFlash(range.start, static_cast<uint8_t>(length), bytes.data(), &reply);
  if (rc != 0) return rc;
  notifyWriteProgress(progressOf(range));
  return 0;
}

PsmDispatchResult ProgramFW_BootV4::sttWrite(const PsmEvent& event) {
  static const BlockState kState{
      "sttWrite", PRGSIG_WRITE_BLOCK,    &Self::writeError_, true,      true,
      false,      &Self::buildWriteList, &Self::writeBlock,  &writeDone};
  return runBlockState(kState, event);
}

// Read: the list comes with the request.

void ProgramFW_BootV4::startRead() {
  notifyReadStart();
  // The request has already filled blocks_, so only the total for the progress reports is taken
  // here.
  blockTotal_ = blocks_.size();
}

// Reads one range and stores the data under the address and size that the reply gives. The length
// travels in one byte, so a 256-byte range would be asked for as 0.
int32_t ProgramFW_BootV4::readBlock(const AddressRange& range) {
  DecodeBootRead_s reply{};
  const int32_t rc =
      endPoint().bootReadFlash(range.start, static_cast<uint8_t>(range.rangeLength()), &reply);
  if (rc != 0) return rc;
  notifyReadProgress(progressOf(range));
  target_->addBlock(reply.startAddress, reply.size, reply.data);
  return 0;
}

PsmDispatchResult ProgramFW_BootV4::sttRead(const PsmEvent& event) {
  static const BlockState kState{"sttRead",
                                 PRGSIG_READ_BLOCK,
                                 &Self::readError_,
                                 true,
                                 true,
                                 false,
                                 &Self::startRead,
                                 &Self::readBlock,
                                 [](Self& m) {
                                   // The pieces arrive from the highest range down; they are
                                   // joined before the listener is given the image.
                                   m.target()->coalesce();
                                   m.notifyReadComplete(*m.target());
                                   return PsmDispatchResult::to(PRGSTATE_CONNECTED);
                                 }};
  return runBlockState(kState, event);
}

// CRC: every page is checked; a mismatch fails the whole check once all pages are done.

void ProgramFW_BootV4::buildCrcList() {
  // Starts as passed and can only be lowered during the walk, so one bad page decides the final
  // result whatever the later pages show.
  crcPassed_ = true;
  notifyCrcStart();
  // A page size of zero means no paging: each contiguous range of the image is checked with one
  // command.
  if (crcPageSize() != 0) {
    blocks_ = pagesOf(*target_, crcPageSize());
  } else {
    std::vector<AddressRange> ranges;
    target_->ranges(ranges);
    blocks_.assign(ranges.begin(), ranges.end());
  }
  blockTotal_ = blocks_.size();
}

// Compares the device's CRC of a range with the one computed from the image. A mismatch still
// returns 0, because the command itself worked: asking again would use up retries without changing
// the data.
int32_t ProgramFW_BootV4::crcBlock(const AddressRange& range) {
  notifyCrcRequesting(range.start, range.rangeLength());
  DecodeBootCrc_s reply{};
  const int32_t rc = endPoint().bootCrcFlash(range.start, range.rangeLength(), &reply);
  if (rc != 0) return rc;
  notifyCrcProgress(progressOf(range));
  const uint32_t local = target_->crc32Stm32(range.start, range.end);
  const uint32_t device = reply.values[2];
  const bool passed = device == local;
  if (!passed) crcPassed_ = false;
  notifyCrcResult(passed, range.start, range.lastAddress(), device, local);
  return 0;
}

PsmDispatchResult ProgramFW_BootV4::sttCrc(const PsmEvent& event) {
  static const BlockState kState{"sttCrc",
                                 PRGSIG_CRC_BLOCK,
                                 &Self::crcError_,
                                 false,
                                 true,
                                 false,
                                 &Self::buildCrcList,
                                 &Self::crcBlock,
                                 [](Self& m) {
                                   const bool passed = m.crcPassed();
                                   // The listener is told before the throw, which would otherwise
                                   // hide the result. On a mismatch the transition to
                                   // PRGSTATE_CONNECTED is not reached.
                                   m.notifyCrcComplete(passed);
                                   if (!passed) {
                                     throw DesktopErr(PRGERR_CRC_MISMATCH,
                                                      "Device & Local CRCs do not match!",
                                                      "ProgramFW_BootV4::sttCrc");
                                   }
                                   return PsmDispatchResult::to(PRGSTATE_CONNECTED);
                                 }};
  return runBlockState(kState, event);
}

// EEPROM: read whole from address 0, written page by page from the lowest.

void ProgramFW_BootV4::buildEepromReadList() {
  notifyReadStart();
  const uint32_t size = maxBlockSize();
  blocks_.clear();
  // The block size must not be zero, or the loop would not end, and it must divide kEepromSize, or
  // the last range would reach past it.
  for (uint32_t at = 0; at < kEepromSize; at += size) blocks_.emplace_back(at, at + size);
  blockTotal_ = blocks_.size();
}

// Like readBlock, but for EEPROM addresses and with a message for either outcome.
int32_t ProgramFW_BootV4::readEepromBlock(const AddressRange& range) {
  DecodeBootRead_s reply{};
  const int32_t rc =
      endPoint().bootReadEEPROM(range.start, static_cast<uint8_t>(range.rangeLength()), &reply);
  if (rc != 0) {
    notifyMessage("ProgramFW_BootV4::sttReadEE (Bad EEPROM read)");
    return rc;
  }
  notifyMessage("ProgramFW_BootV4::sttReadEE (EEPROM Read ok)");
  notifyReadProgress(progressOf(range));
  target_->addBlock(reply.startAddress, reply.size, reply.data);
  return 0;
}

PsmDispatchResult ProgramFW_BootV4::sttReadEE(const PsmEvent& event) {
  static const BlockState kState{"sttReadEE",
                                 PRGSIG_READ_EE_BLOCK,
                                 &Self::readEepromError_,
                                 true,
                                 false,
                                 true,
                                 &Self::buildEepromReadList,
                                 &Self::readEepromBlock,
                                 [](Self& m) {
                                   m.target()->coalesce();
                                   m.notifyReadEepromComplete(*m.target());
                                   return PsmDispatchResult::to(PRGSTATE_CONNECTED);
                                 }};
  return runBlockState(kState, event);
}

void ProgramFW_BootV4::buildEepromWriteList() {
  notifyWriteStart();
  // The pages stay in the order the image gives them: no table pointer has to be protected here,
  // so nothing is moved to the front.
  blocks_ = pagesOf(*target_, maxBlockSize());
  blockTotal_ = blocks_.size();
}

int32_t ProgramFW_BootV4::writeEepromBlock(const AddressRange& range) {
  PeloBuf bytes(kCommandDataLimit);
  const uint32_t length = target_->readPage(range, bytes);
  DecodeBootResult_s reply{};
  const int32_t rc =
      endPoint().bootWriteEEPROM(range.start, static_cast<uint8_t>(length), bytes.data(), &reply);
  if (rc != 0) {
    notifyMessage("ProgramFW_BootV4::sttWriteEE (Bad EEPROM write)");
    return rc;
  }
  notifyMessage("ProgramFW_BootV4::sttWriteEE (Valid EEPROM write)");
  notifyWriteProgress(progressOf(range));
  return 0;
}

PsmDispatchResult ProgramFW_BootV4::sttWriteEE(const PsmEvent& event) {
  // Taking from the front, together with the unchanged page order, gives the rising write order.
  static const BlockState kState{"sttWriteEE",
                                 PRGSIG_WRITE_EE_BLOCK,
                                 &Self::writeEepromError_,
                                 true,
                                 false,
                                 true,
                                 &Self::buildEepromWriteList,
                                 &Self::writeEepromBlock,
                                 &writeEepromDone};
  return runBlockState(kState, event);
}

}  // namespace Pelorvane
