/*
 * Plays the device's side of a file push, one message at a time. take() sorts a message by
 * identifier and sub-command; start() resets the transfer, block() applies faults and sequence
 * rules before storing and acknowledging, and end() judges the result. Messages of three bytes or
 * more and the replies built here leave records, which tests count or wait for. One mutex covers
 * settings, transfer and records: public methods lock it, private ones expect it held.
 */
#include "simulator/FileReceiver.h"

#include <algorithm>

#include "simulator/BemReply.h"
#include "simulator/BootloaderMemory.h"
#include "simulator/LeBytes.h"

namespace Pelorvane::Simulator {
namespace {

constexpr uint8_t kMdt = 0xA9;
constexpr uint8_t kFt = 0xC1;
constexpr uint8_t kStartCommand = 0x00;
constexpr uint8_t kEndCommand = 0x01;
constexpr uint8_t kDataBlock = 0x00;
constexpr uint8_t kAck = 0x01;
constexpr uint8_t kAbort = 0x02;
constexpr uint8_t kAbortAck = 0x03;
constexpr uint8_t kXon = 0x10;
constexpr uint8_t kXoff = 0x11;
constexpr uint8_t kXoffAck = 0x12;
// Payload sizes count from after the identifier and length bytes, so a Start's file name begins at
// byte 27 of the message.
constexpr size_t kStartPayload = 25;
constexpr size_t kEndPayload = 22;
constexpr size_t kBlockHeader = 10;  // identifier, length, sub-command ... flags

// Reads lowest byte first and checks no bounds; callers must have made sure that at + 4 bytes are
// there.
uint32_t u32At(const Message& m, size_t at) {
  return m[at] | m[at + 1] << 8 | m[at + 2] << 16 | static_cast<uint32_t>(m[at + 3]) << 24;
}

}  // namespace

void FileReceiver::configure(const FileReceiverSettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
}

std::vector<Message> FileReceiver::take(const Message& m) {
  std::vector<Message> out;
  if (m.size() < 3) return out;
  std::lock_guard lock(mutex_);
  if (m[0] == kMdt && m[2] == kStartCommand && m.size() >= 2 + kStartPayload) {
    start(m, out);
  } else if (m[0] == kMdt && m[2] == kEndCommand && m.size() >= 2 + kEndPayload) {
    end(m, out);
  } else if (m[0] == kFt && m[2] == kDataBlock && m.size() > kBlockHeader) {
    const uint32_t index = u32At(m, 5);
    record(FtEvent::kBlock, index);
    block(index, m.data() + kBlockHeader, m.size() - kBlockHeader, out);
  } else if (m[0] == kFt && m[2] == kXoffAck && m.size() >= 9) {
    record(FtEvent::kXoffAck, u32At(m, 5));
    // Only an XOFF that paused the transfer is lifted. expected_ has not moved meanwhile, so the
    // XON names the very block that was refused.
    if (paused_ && settings_.sendsXon && !silent_) {
      buffered_ = 0;
      if (!settings_.refills) neverFull_ = true;
      paused_ = false;
      out.push_back(ftReply(kXon, expected_, 0));
    }
  } else if (m[0] == kFt && m[2] == kAbort) {
    record(FtEvent::kAbort);
    // An abort outside a running transfer is recorded but not answered. The bytes stored so far
    // stay readable.
    if (active_ && !silent_) out.push_back(ftReply(kAbortAck, 0, 0));
    active_ = false;
  } else {
    record(FtEvent::kOther, m[2]);
  }
  return out;
}

void FileReceiver::start(const Message& m, std::vector<Message>& out) {
  const uint32_t total = u32At(m, 2 + 15);
  record(FtEvent::kStart, total);
  name_.assign(m.begin() + 2 + kStartPayload, m.end());
  file_.assign(total, 0);
  // One flag for each byte, so end() can tell a byte never received from one received as zero.
  stored_.assign(total, false);
  expected_ = 0;
  buffered_ = 0;
  // A refused Start leaves the transfer inactive, and block() then ignores what follows.
  active_ = settings_.startError == 0;
  silent_ = paused_ = gapReported_ = lostOnce_ = neverFull_ = false;
  endCrc_.reset();
  if (settings_.legacy) return;  // legacy firmware goes on without a word
  if (!settings_.answersStart) return;
  out.push_back(mdtReply(kStartCommand, settings_.startError));
}

void FileReceiver::end(const Message& m, std::vector<Message>& out) {
  const uint32_t total = u32At(m, 2 + 14);
  endCrc_ = u32At(m, 2 + 18);
  record(FtEvent::kEnd, total);
  if (silent_ || !settings_.answersEnd) return;
  // The End must announce the Start's size and no byte may be missing. An empty file counts as
  // whole, and its CRC is the initial value 0xFFFFFFFF.
  const bool whole = total == file_.size() &&
                     std::all_of(stored_.begin(), stored_.end(), [](bool b) { return b; });
  int32_t error = whole && crcLocked() == *endCrc_ ? 0 : FileReceiverSettings::kInvalidCrc;
  // Overrides the check both ways: a 0 here accepts even a file with a wrong CRC.
  if (settings_.endError) error = *settings_.endError;
  active_ = false;
  out.push_back(mdtReply(kEndCommand, error));
}

void FileReceiver::block(uint32_t index, const uint8_t* data, size_t length,
                         std::vector<Message>& out) {
  // While an XOFF stands the device takes nothing, so no fault strikes a block it never took.
  if (!active_ || silent_ || paused_ || index >= file_.size()) return;
  const FileReceiverSettings& s = settings_;
  if (s.silentFrom && index >= *s.silentFrom) {
    // Lasts until the next Start and also mutes the answers to XOFF ACK, abort and End.
    silent_ = true;
    return;
  }
  if (s.loseBlockOnce && index == *s.loseBlockOnce && !lostOnce_) {
    // expected_ stays put, so the next block shows up as a gap and the repeated one is taken.
    lostOnce_ = true;
    return;
  }
  if (s.abortAt && index == *s.abortAt) {
    active_ = false;
    out.push_back(ftReply(kAbort, index, FileReceiverSettings::kAbortedByDevice));
    return;
  }
  if (index > expected_) {
    // One XOFF per gap naming the block wanted; later blocks of the same gap are dropped.
    if (!gapReported_) {
      // With blocks of 100 bytes and block 100 lost, block 200 draws an XOFF naming 100 and block
      // 300 draws nothing. The flag clears once block 100 is taken.
      gapReported_ = true;
      if (s.legacy) {
        // Does not pause, so the wanted block is taken without an XOFF ACK first.
        xoff(expected_, FileReceiverSettings::kOutOfSequence, false, out);
      } else {
        xoff(expected_, 0, true, out);
      }
    }
    return;
  }
  // A block below expected_ skips the buffer count but is stored and acknowledged again, which
  // lets a sender that missed the ACK go on.
  if (index == expected_) {
    // With bufferBlocks at 2, the third block is refused unstored and must be sent again after the
    // XON.
    if (s.bufferBlocks > 0 && !neverFull_ && buffered_ >= s.bufferBlocks) {
      xoff(index, 0, true, out);
      return;
    }
    ++buffered_;
    gapReported_ = false;
    // Stops at the file's end: in a file of 250 bytes, a block of 100 at index 200 makes this 250,
    // not 300.
    expected_ = static_cast<uint32_t>(std::min<size_t>(file_.size(), index + length));
  }
  store(index, data, length);
  if (!s.dropAcksFrom || index < *s.dropAcksFrom) out.push_back(ftReply(kAck, index, 0));
  if (s.xoffPastEndAt && index == *s.xoffPastEndAt) {
    xoff(static_cast<uint32_t>(file_.size()) + 1000, 0, true, out);
  }
}

void FileReceiver::store(uint32_t index, const uint8_t* data, size_t length) {
  // Cuts off bytes past the announced size. The index must lie below that size, or the subtraction
  // wraps.
  const size_t n = std::min<size_t>(length, file_.size() - index);
  std::copy_n(data, n, file_.begin() + index);
  std::fill_n(stored_.begin() + index, n, true);
  const auto& corrupt = settings_.corruptAt;
  // The XOR always changes the byte, 0x00 to 0x5A for instance, and strikes again on each repeat,
  // so resending the block does not mend it.
  if (corrupt && *corrupt >= index && *corrupt < index + n) file_[*corrupt] ^= 0x5A;
}

void FileReceiver::xoff(uint32_t index, int32_t error, bool pause, std::vector<Message>& out) {
  if (pause) paused_ = true;
  out.push_back(ftReply(kXoff, index, error));
}

Message FileReceiver::mdtReply(uint8_t command, int32_t error) {
  Message reply = bemReply(kMdt, command, modelId_, serialId_, {}, error);
  record(command == kStartCommand ? FtEvent::kStartReply : FtEvent::kEndReply, 0, error);
  if (settings_.shortMdtReplies) {
    reply.resize(12);
    // The length byte leaves out itself and the identifier, so a 12-byte reply says 10. The record
    // made above still holds the full error code.
    reply[1] = static_cast<uint8_t>(reply.size() - 2);
  }
  return reply;
}

Message FileReceiver::ftReply(uint8_t subCommand, uint32_t index, int32_t error) {
  const FtEvent event = subCommand == kAck        ? FtEvent::kAck
                        : subCommand == kXoff     ? FtEvent::kXoff
                        : subCommand == kXon      ? FtEvent::kXon
                        : subCommand == kAbort    ? FtEvent::kDeviceAbort
                        : subCommand == kAbortAck ? FtEvent::kAbortAck
                                                  : FtEvent::kOther;
  record(event, index, error);
  LeBytes b;
  // The 12 counts the bytes after the first two: sub-command, two zeros, four of index, another
  // zero and four of error.
  b.u8(kFt).u8(12).u8(subCommand).u8(0).u8(0).u32(index).u8(0).u32(static_cast<uint32_t>(error));
  return b.bytes;
}

void FileReceiver::record(FtEvent event, uint32_t index, int32_t error) {
  records_.push_back({event, index, error});
  recorded_.notify_all();
}

// Takes no lock, because end() calls it with the mutex already held and std::mutex cannot be
// locked twice by one thread.
uint32_t FileReceiver::crcLocked() const {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : file_) crc = stm32CrcStep(crc, b);
  return crc;
}

std::vector<uint8_t> FileReceiver::file() const {
  std::lock_guard lock(mutex_);
  return file_;
}

std::string FileReceiver::fileName() const {
  std::lock_guard lock(mutex_);
  return name_;
}

std::optional<uint32_t> FileReceiver::endCrc() const {
  std::lock_guard lock(mutex_);
  return endCrc_;
}

uint32_t FileReceiver::storedCrc() const {
  std::lock_guard lock(mutex_);
  return crcLocked();
}

std::vector<FtRecord> FileReceiver::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

size_t FileReceiver::count(FtEvent event) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(
      records_.begin(), records_.end(), [event](const FtRecord& r) { return r.event == event; }));
}

std::vector<uint32_t> FileReceiver::blockIndices() const {
  std::lock_guard lock(mutex_);
  std::vector<uint32_t> out;
  for (const FtRecord& r : records_) {
    // Blocks that were lost, refused or ignored are listed too, since take() records them before
    // block() decides.
    if (r.event == FtEvent::kBlock) out.push_back(r.index);
  }
  return out;
}

bool FileReceiver::waitFor(FtEvent event, size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Records are kept across transfers, so the count includes earlier ones, and events that came
  // before this call can satisfy it at once.
  return recorded_.wait_for(lock, timeout, [&] {
    return static_cast<size_t>(
               std::count_if(records_.begin(), records_.end(),
                             [event](const FtRecord& r) { return r.event == event; })) >= count;
  });
}

}  // namespace Pelorvane::Simulator
