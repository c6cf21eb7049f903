/*
 * Carries out the device steps that configuration reads and writes are built from, and decides
 * what follows a failure. Selecting the sector comes first, because the sizes in its reply drive
 * both plans, the block lengths and the CRC. A plan fills blockList, and each block step works on
 * the front range and removes it once it is done, so progress is what has left the list. Device
 * steps store their code as the result, which the retry logic reads to choose between another
 * attempt and completion.
 */
#include "configdb/tasks/ProgramDBConfigTask.h"

#include <algorithm>
#include <cstring>

#include "foundation/CRC32STM32.h"
#include "foundation/PeloBuf.h"
#include "foundation/TraceLogFile.h"
#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {
namespace {

constexpr const char* kChannel = "ProgramDB";

// Subtracting one flips the lowest set bit and the zeros below it: 64 & 63 is 0, while 48 & 47
// leaves 32. Zero would pass that test, so it is excluded first.
bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// The observer is held as a plain pointer and used again by the destructor, so it must outlive the
// task.
ProgramDBConfigTask::ProgramDBConfigTask(std::shared_ptr<IEndPoint> endPoint,
                                         IFSMEventObserver* observer,
                                         std::shared_ptr<ILogger> runtimeLogger,
                                         std::shared_ptr<ILogger> logger, int flashSectorSv,
                                         IMemBlock* image, bool detailed)
    : endPoint_(std::move(endPoint)),
      observer_(observer),
      runtimeLogger_(std::move(runtimeLogger)),
      logger_(logger ? std::move(logger) : std::make_shared<NullLogger>()),
      flashSectorSv_(static_cast<uint32_t>(flashSectorSv)),
      image_(image),
      detailed_(detailed) {
  sectorReply_.sectorId = kProgramDBNoSector;
  if (observer_ != nullptr) addObserver(observer_);
}

ProgramDBConfigTask::~ProgramDBConfigTask() {
  if (observer_ != nullptr) removeObserver(observer_);
}

// A device offering 200 bytes is read in blocks of 128. The cap also keeps a range length within
// the uint8_t that readBlock sends.
uint32_t ProgramDBConfigTask::blockCapacity() const {
  return std::min<uint32_t>(sectorReply_.blockCapacity, kProgramDBMaxReadBlock);
}

int ProgramDBConfigTask::setSector() {
  int code = endPoint_->programDBSetSector(flashSectorSv_, &sectorReply_);
  // The minimum also keeps the subtraction of 4 in sectorCrc from wrapping below zero.
  if (code == 0 && (sectorReply_.sectorSize < kProgramDBMinSector ||
                    sectorReply_.blockCapacity == 0 ||
                    sectorReply_.sectorSize > kProgramDBMaxSector)) {
    // Such a sector gives an empty or endless plan, or has no room for the CRC that commits it;
    // the device's answer cannot be used.
    trace(TraceLogFile::kError, kChannel,
          "SetSector (sv={:#010x}): unusable sector_capacity={}, block_capacity={}",
          flashSectorSv_, sectorReply_.sectorSize, sectorReply_.blockCapacity);
    code = ZVR_REPLY_LAYOUT;
  }
  // Success is stored as well, which clears the code of an earlier failed attempt.
  setResult(code);
  if (code != 0) {
    trace(TraceLogFile::kError, kChannel, "SetSector (sv={:#010x}) failed: error {} ({})",
          flashSectorSv_, code, errorCodeText(code));
  } else {
    trace(TraceLogFile::kDebug, kChannel, "SetSector ok: sector_capacity={}, block_capacity={}",
          sectorReply_.sectorSize, sectorReply_.blockCapacity);
  }
  return code;
}

// Needs a successful setSector, as a step of 0 would never advance. Range ends are exclusive: a
// sector of 300 bytes in steps of 128 gives 0 to 128, 128 to 256 and 256 to 300.
void ProgramDBConfigTask::planRead() {
  blockList.clear();
  const uint32_t capacity = sectorReply_.sectorSize;
  const uint32_t step = blockCapacity();
  for (uint32_t start = 0; start < capacity; start += step) {
    blockList.emplace_back(start, std::min(start + step, capacity));
  }
  blockCount = static_cast<int>(blockList.size());
}

// Call it only while ranges are left. After a failure the front range stays in place, so a retry
// asks for the same bytes again.
int ProgramDBConfigTask::readBlock(bool& done) {
  // A reference, because a short answer moves the start of the planned range itself.
  AddressRange& range = blockList.front();
  const auto length = static_cast<uint8_t>(range.rangeLength());
  std::memset(&readReply_, 0xFF, sizeof readReply_);
  int code = endPoint_->programDBRead(range.start, length, &readReply_);
  if (code == 0 && (readReply_.addressOffset != range.start || readReply_.blockSize == 0 ||
                    readReply_.blockSize > length)) {
    // Taking it would leave erased bytes where the device holds data, or make no progress.
    code = ZVR_REPLY_LAYOUT;
  }
  if (code != 0) {
    trace(TraceLogFile::kError, kChannel, "Read failed at offset {:#06x}: error {} ({})",
          range.start, code, errorCodeText(code));
    setResult(code);
    return code;
  }
  image_->addBlock(readReply_.addressOffset, readReply_.blockSize, readReply_.block);
  done = false;
  setResult(0);
  if (readReply_.blockSize < length) {
    // The rest of the range is asked for next, so the image has no holes.
    trace(TraceLogFile::kDebug, kChannel, "Read at offset {:#06x} answered {} of {} bytes",
          range.start, readReply_.blockSize, length);
    // If 100 of 128 bytes came back from offset 0, the range now starts at 100 and the next call
    // asks for 28. The range stays in the list, so progress does not count it yet.
    range.start += readReply_.blockSize;
    return 0;
  }
  // From here on `range` refers to an element that is gone and must not be used.
  blockList.erase(blockList.begin());
  done = blockList.empty();
  return 0;
}

// The command names no sector, so setSector must have selected it before.
int ProgramDBConfigTask::eraseSector() {
  trace(TraceLogFile::kDebug, kChannel, "Erase: sector erase requested");
  DecodeAck_s reply{};
  const int code = endPoint_->programDBErase(&reply);
  if (code != 0) {
    trace(TraceLogFile::kError, kChannel,
          "Erase failed: error {} ({}) (a reply timeout here can mean the device stalled "
          "servicing the flash erase)",
          code, errorCodeText(code));
  }
  setResult(code);
  return code;
}

// An offer of 100 bytes is cut to 64 and passes the power of two check, whereas 48 stays 48 and is
// refused by checkWritePlan.
uint32_t ProgramDBConfigTask::writeBlockSize() const {
  return std::min<uint32_t>(sectorReply_.blockCapacity, kProgramDBMaxWriteBlock);
}

int ProgramDBConfigTask::checkWritePlan() const {
  const uint32_t blockSize = writeBlockSize();
  if (!isPowerOfTwo(blockSize)) {
    trace(TraceLogFile::kError, kChannel, "Write plan: block size {} is not a power of two",
          blockSize);
    return -1;
  }
  if (image_->totalSize() == 0) return kProgramDBNothingToWrite;
  // The highest address is that of a byte, not an end: in a sector of 1024 bytes 1023 still fits
  // and 1024 does not.
  if (image_->highestAddress() >= sectorReply_.sectorSize) {
    trace(TraceLogFile::kError, kChannel,
          "Write plan: image reaches {:#06x}, past the device sector_capacity={}",
          image_->highestAddress(), sectorReply_.sectorSize);
    return ZVR_SHORT_DATA;
  }
  return 0;
}

int ProgramDBConfigTask::planWrite() {
  // Cleared before the check, so a refused plan shows no ranges left over from an earlier one.
  blockList.clear();
  blockCount = 0;
  if (const int code = checkWritePlan(); code != 0) return code;
  const uint32_t blockSize = writeBlockSize();
  image_->pages(blockSize, blockList);
  blockCount = static_cast<int>(blockList.size());
  trace(TraceLogFile::kDebug, kChannel,
        "Write plan: {} blocks of <= {} bytes, image size {} bytes, device sector_capacity={}",
        blockCount, blockSize, image_->totalSize(), sectorReply_.sectorSize);
  return blockList.empty() ? kProgramDBNothingToWrite : 0;
}

// The front range is removed only after it was written or found blank, so a failed block is sent
// again on retry.
int ProgramDBConfigTask::writeVerifyBlock(bool& done) {
  const AddressRange range = blockList.front();
  PeloBuf bytes(std::max<uint32_t>(sectorReply_.blockCapacity, range.rangeLength()));
  image_->readPage(range, bytes);
  const auto length = static_cast<uint8_t>(range.rangeLength());
  // Erased flash already reads 0xFF, so a blank block needs no command. This relies on the sector
  // having been erased before, and the skipped block still counts as done.
  const bool blank =
      std::all_of(bytes.data(), bytes.data() + length, [](uint8_t b) { return b == 0xFF; });
  if (length != 0 && !blank) {
    trace(TraceLogFile::kVerbose, kChannel, "WriteVerify block: offset={:#06x}, size={}, remaining={}",
          range.start, length, blockList.size());
    DecodeAck_s reply{};
    const int code = endPoint_->programDBWriteVerify(range.start, length, bytes.data(), &reply);
    if (code != 0) {
      trace(TraceLogFile::kError, kChannel,
            "WriteVerify failed at offset {:#06x} (size {}): error {} ({})", range.start, length,
            code, errorCodeText(code));
      setResult(code);
      return code;
    }
  }
  blockList.erase(blockList.begin());
  done = blockList.empty();
  setResult(0);
  return 0;
}

int ProgramDBConfigTask::finalise() {
  // Blocks of a blank image are all skipped by writeVerifyBlock, so there is nothing to commit and
  // no command is sent.
  if (isImageBlank()) return 0;
  const uint32_t capacity = sectorReply_.sectorSize;
  const uint32_t expected = sectorCrc();
  trace(TraceLogFile::kDebug, kChannel, "Finalise: sector_capacity={:#06x}, expected crc32={:#010x}",
        capacity, expected);
  DecodeProgramDBFinalise_s reply{};
  const int code = endPoint_->programDBFinalise(expected, &reply);
  setResult(code);
  if (code == 0) {
    trace(TraceLogFile::kInfo, kChannel, "Finalise ok: device crc32={:#010x}", reply.sectorCrc);
    if (reply.sectorCrc != expected) {
      // The device's verdict stands; the mismatch is worth a look in the trace.
      trace(TraceLogFile::kWarn, kChannel,
            "Finalise: device crc32={:#010x} differs from expected crc32={:#010x}",
            reply.sectorCrc, expected);
    }
  } else {
    trace(TraceLogFile::kError, kChannel,
          "Finalise FAILED: error {} ({}), expected crc32={:#010x}, device crc32={:#010x} (a reply "
          "timeout here on a local device suggests the commit re-initialised its serial port)",
          code, errorCodeText(code), expected, reply.sectorCrc);
  }
  return code;
}

uint32_t ProgramDBConfigTask::sectorCrc() const {
  // The device covers its whole sector but the last word; where the image ends early the sector
  // holds erased bytes, and the CRC must cover them as well or a short image never commits.
  const uint32_t covered = sectorReply_.sectorSize - 4;
  // For a sector of 1024 bytes this is 1020 bytes, or 255 words.
  PeloBuf bytes(covered);
  image_->readPage(AddressRange(0, covered), bytes);
  CRC32STM32 crc;
  for (uint32_t at = 0; at < covered; at += 4) {
    uint32_t word = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      // The CRC takes whole words with the lowest address in the low byte: 01 02 03 04 becomes
      // 0x04030201. If the covered length is no multiple of 4, the last word is filled up with
      // 0xFF: with 1018 bytes it has two real bytes and two of padding.
      const uint32_t b = at + k < covered ? bytes.data()[at + k] : 0xFF;
      word |= b << (8 * k);
    }
    crc.updateWord(word);
  }
  return crc.value();
}

// One event is posted on either path, here or by retry, so the state machine is not left waiting.
void ProgramDBConfigTask::connect() {
  if (setSector() == 0) {
    postEvent(std::make_shared<const OnConnectEvent>());
  } else {
    retry();
  }
}

bool ProgramDBConfigTask::endIfPortGone() {
  // Either sign is enough: the last command may have failed with another code although the stream
  // is closed by now.
  if (result() != ZVR_STREAM_CLOSED && !endPoint_->isStreamClosed()) return false;
  trace(TraceLogFile::kError, kChannel, "the COM port went away: {} ended, not retried",
        jobText());
  // Replaces the code of the failed command, so the result agrees with the code in the completion
  // event.
  setResult(ZVR_STREAM_CLOSED);
  logger_->log(ZVR_STREAM_CLOSED,
               std::string("The COM port went away: the Device Config (ProgramDB) ") + jobText() +
                   " was not completed",
               "");
  retryCount = 0;
  postEvent(std::make_shared<const OnCompleteEvent>(ZVR_STREAM_CLOSED));
  return true;
}

// Expects the failure code to be stored already. With a limit of 5, failures one to five each wait
// and post "OnRetry"; the sixth makes the count 6, which exceeds the limit and ends the job.
void ProgramDBConfigTask::retry() {
  // Every retry would meet the same closed stream, 400 ms apart.
  if (endIfPortGone()) return;
  ++retryCount;
  const int limit = maxRetries();
  if (retryCount > limit) {
    trace(TraceLogFile::kError, kChannel, "retries exceeded ({} of {}): giving up with error {} ({})",
          retryCount - 1, limit, result(), errorCodeText(result()));
    postEvent(std::make_shared<const OnCompleteEvent>(result()));
    // Zeroed only after the trace above has used it, so a later state starts with its full number
    // of attempts.
    retryCount = 0;
    return;
  }
  trace(TraceLogFile::kWarn, kChannel, "retry {} of {} after error {} ({})", retryCount, limit,
        result(), errorCodeText(result()));
  // The wait comes before the event, since the event is what sets off the next attempt.
  pause(kRetryPause);
  postEvent(std::make_shared<const OnRetryEvent>());
}

}  // namespace Pelorvane
