// The receiving end of a file pushed to a device with RUV-FT, as a gateway or a node runs it:
// Start-Of-Transfer and End-Of-Transfer answered with the 14-byte reply header (0xA9), data
// blocks stored by their index and acknowledged (0xC1), a receive buffer that sends XOFF with the
// index it wants when full and XON once the XOFF ACK came, and the End's CRC checked with the
// STM32 word CRC over every stored byte (-90 when it does not match). Legacy firmware (below
// 3.000) does not answer Start and refuses a block out of sequence with an XOFF that carries an
// error code. Faults are set in the settings. Written from the wire layout, apart from the
// client's code, so a fault there shows up instead of being mirrored. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "simulator/RuvDevice.h"

namespace Pelorvane::Simulator {

struct FileReceiverSettings {
  static constexpr int32_t kInvalidCrc = -90;
  static constexpr int32_t kOutOfSequence = -2594;
  static constexpr int32_t kAbortedByDevice = -1098;

  bool legacy = false;
  int32_t startError = 0;           // a Start refused with this code
  std::optional<int32_t> endError;  // the End answered with this code whatever the CRC
  bool answersEnd = true;
  bool answersStart = true;  // false: the Start is taken but never answered
  size_t bufferBlocks = 0;               // blocks taken before an XOFF; 0: never full
  bool refills = true;                   // false: after the first XOFF the buffer never fills again
  bool sendsXon = true;                  // false: an XOFF is never lifted
  std::optional<uint32_t> dropAcksFrom;  // blocks from this index are stored without an ACK
  std::optional<uint32_t> silentFrom;    // from a block at this index on, nothing is answered
  std::optional<uint32_t> abortAt;       // the block at this index is answered with an ABORT
  std::optional<uint32_t> loseBlockOnce;  // the block at this index is lost the first time
  std::optional<uint32_t> corruptAt;      // the byte at this index is stored wrong
  std::optional<uint32_t> xoffPastEndAt;  // after this block an XOFF names an index past the end
  bool shortMdtReplies = false;           // MDT replies of 12 bytes, without the error code
};

enum class FtEvent : uint8_t {
  // From the PC.
  kStart,
  kBlock,
  kXoffAck,
  kAbort,
  kEnd,
  kOther,
  // From the device.
  kStartReply,
  kAck,
  kXoff,
  kXon,
  kDeviceAbort,
  kAbortAck,
  kEndReply,
};

struct FtRecord {
  FtEvent event;
  uint32_t index = 0;  // data index, or the announced total of Start and End
  int32_t error = 0;
};

class FileReceiver {
 public:
  FileReceiver(uint16_t modelId, uint32_t serialId) : modelId_(modelId), serialId_(serialId) {}

  void configure(const FileReceiverSettings& settings);

  // One message of the transfer from the PC (identifier, length, payload); the device's answers.
  std::vector<Message> take(const Message& message);

  // The file as stored so far (the size Start announced), its name, and the CRC End carried.
  std::vector<uint8_t> file() const;
  std::string fileName() const;
  std::optional<uint32_t> endCrc() const;
  // The STM32 word CRC of the stored bytes, each as a word of its own.
  uint32_t storedCrc() const;

  std::vector<FtRecord> records() const;
  size_t count(FtEvent event) const;
  // Data indices of the blocks the PC sent, in order of arrival.
  std::vector<uint32_t> blockIndices() const;
  // Waits until `count` records of the event have been made; false on time-out.
  bool waitFor(FtEvent event, size_t count, std::chrono::milliseconds timeout) const;

 private:
  void start(const Message& message, std::vector<Message>& out);
  void end(const Message& message, std::vector<Message>& out);
  void block(uint32_t index, const uint8_t* data, size_t length, std::vector<Message>& out);
  void store(uint32_t index, const uint8_t* data, size_t length);
  void xoff(uint32_t index, int32_t error, bool pause, std::vector<Message>& out);
  Message mdtReply(uint8_t command, int32_t error);
  Message ftReply(uint8_t subCommand, uint32_t index, int32_t error);
  void record(FtEvent event, uint32_t index = 0, int32_t error = 0);
  uint32_t crcLocked() const;

  const uint16_t modelId_;
  const uint32_t serialId_;
  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;
  FileReceiverSettings settings_;
  std::vector<FtRecord> records_;

  // The transfer in progress.
  bool active_ = false;
  bool silent_ = false;
  bool paused_ = false;  // an XOFF waits for its XOFF ACK
  bool gapReported_ = false;
  bool lostOnce_ = false;
  bool neverFull_ = false;
  std::string name_;
  std::vector<uint8_t> file_;
  std::vector<bool> stored_;
  uint32_t expected_ = 0;
  size_t buffered_ = 0;
  std::optional<uint32_t> endCrc_;
};

}  // namespace Pelorvane::Simulator
