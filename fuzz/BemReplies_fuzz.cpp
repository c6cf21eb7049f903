// Arbitrary bytes as a sequence of device replies (each a length byte, then that many bytes), run
// through every reply decoder and, as an NMEA 2000 message from the node, through the
// group-function command. List records are shared across the sequence as a command shares them
// across the messages of one list. Checks: no decoder reads outside its frame (each gets an
// exact-size copy) or writes outside its record (records live on the heap, exactly their size),
// and no record claims more entries or text than its arrays hold.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "commands/BootloaderReplies.h"
#include "commands/IdentityReplies.h"
#include "commands/ListReplies.h"
#include "commands/MainAppReplies.h"
#include "commands/MdtReplies.h"
#include "commands/N2kComplexGFCommand.h"
#include "commands/PortReplies.h"
#include "commands/ProgramDBReplies.h"
#include "commands/UnsolicitedReports.h"

namespace Pelorvane {
namespace {

using Pelorvane::Fuzz::require;

bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

// An empty view passes whatever its pointer. Otherwise both ends are compared, and a view may end
// exactly where the frame does: at offset 6 of a 10-byte frame, 4 bytes pass and 5 fail.
bool within(const PeloBuf_s& view, const PeloBuf_s& frame) {
  if (view.length == 0) return true;
  return view.data >= frame.data && view.data + view.length <= frame.data + frame.length;
}

// Catch-all for records with no limit tested here; the overloads below win for their own types. An
// overload must be declared above decodeFresh and decodeInto: those templates look check up where
// they are defined, and a later one in this unnamed namespace would be passed over silently in
// favour of this empty body.
template <typename Record>
void check(const Record&, const PeloBuf_s&) {}

void check(const DecodeArrayU8_s& r, const PeloBuf_s&) {
  require(r.count <= kArrayU8Max, "byte array count");
}
void check(const DecodeProgramDBRead_s& r, const PeloBuf_s&) {
  require(r.blockSize <= kProgramDBMaxBlock, "ProgramDB block size");
}
void check(const DecodeBootRead_s& r, const PeloBuf_s&) {
  require(r.size <= kBootMaxData, "boot read size");
}
void check(const DecodeMdtTransfer_s& r, const PeloBuf_s&) {
  require(r.pairCount <= kMdtMaxReplyPairs, "MDT pair count");
}
// This view must point into the reply itself, so it is good only while the frame's bytes live.
void check(const DecodeMdtStartOfTransfer_s& r, const PeloBuf_s& frame) {
  require(within(r.variantData, frame), "MDT variant data outside the frame");
}
void check(const DecodeMdtDataBlock_s& r, const PeloBuf_s& frame) {
  require(within(r.data, frame) && r.data.length <= kMdtMaxBlockBytes, "MDT block data");
}
void check(const DecodeCANInfoField_s& r, const PeloBuf_s&) {
  require(r.textLength <= kCanInfoTextMax && terminated(r.text, sizeof r.text), "CAN info text");
}
void check(const DecodeNMEAProductInfo_s& r, const PeloBuf_s&) {
  require(terminated(r.modelId, kProductInfoTextSize) &&
              terminated(r.softwareVersion, kProductInfoTextSize) &&
              terminated(r.modelVersion, kProductInfoTextSize) &&
              terminated(r.modelSerialCode, kProductInfoTextSize),
          "product information texts");
}
void check(const DecodeNMEAProductInfoText_s& r, const PeloBuf_s&) {
  require(terminated(r.text, kProductInfoTextSize), "product information text");
}
void check(const DecodeNonVolKeyValuePair_s& r, const PeloBuf_s&) {
  require(r.keyLength <= kKeyValueKeyMax && r.valueLength <= kKeyValueValueMax, "key and value");
}
void check(const DecodeErrorReport_s& r, const PeloBuf_s&) {
  require(r.count <= kErrorReportMaxData, "error report count");
}
void check(const DecodeSystemStatus_s& r, const PeloBuf_s&) {
  require(r.individualCount <= kMaxIndividualBuffers && r.unifiedCount <= kMaxUnifiedBuffers,
          "system status counts");
}
void check(const DecodeAnlgSample_s& r, const PeloBuf_s&) {
  require(r.sampleLength <= kAnlgSampleMaxBytes, "sample length");
}
void check(const DecodePortInventory_s& r, const PeloBuf_s&) {
  for (const auto& port : r.ports) require(terminated(port.name, sizeof port.name), "port name");
}
void check(const DecodeAnlgChannelInventory_s& r, const PeloBuf_s&) {
  for (const auto& c : r.channels) require(terminated(c.name, sizeof c.name), "channel name");
}

// Record is deduced from the decoder's second parameter, which also picks the check overload. The
// decoder's return code is dropped, so the limits must hold even when it refuses the frame and
// leaves the record partly filled.
template <typename Record>
void decodeFresh(int32_t (*decoder)(const PeloBuf_s*, Record*), const PeloBuf_s& frame) {
  const auto record = std::make_unique<Record>();
  (void)decoder(&frame, record.get());
  check(*record, frame);
}

// Unlike in decodeFresh, the record arrives with what earlier replies left in it, so counts that
// build up over several messages are tested after each one.
template <typename Record>
void decodeInto(int32_t (*decoder)(const PeloBuf_s*, Record*), const PeloBuf_s& frame,
                Record& record) {
  (void)decoder(&frame, &record);
  check(record, frame);
}

// The records a list command keeps across the messages of its list.
struct Lists {
  std::unique_ptr<DecodePortInventory_s> ports = std::make_unique<DecodePortInventory_s>();
  std::unique_ptr<DecodeAnlgChannelInventory_s> channels =
      std::make_unique<DecodeAnlgChannelInventory_s>();
  std::unique_ptr<DecodeSupportedPGNList_s> supported =
      std::make_unique<DecodeSupportedPGNList_s>();
  std::unique_ptr<DecodeRxPGNEnableList_s> rx = std::make_unique<DecodeRxPGNEnableList_s>();
  // Starts at the pending mark instead of the value make_unique leaves. decodeEveryReply accepts
  // that mark next to a real count, so it may stay through replies that do not replace it.
  std::unique_ptr<DecodeTxPGNEnableList_s> tx = [] {
    auto r = std::make_unique<DecodeTxPGNEnableList_s>();
    r->enabledBits = kTxBitmapsPending;
    return r;
  }();
};

// Each frame goes to every decoder here whatever reply it looks like, so a decoder must also cope
// with frames meant for another. The list records keep their state between calls; the others start
// new.
void decodeEveryReply(const PeloBuf_s& frame, Lists& lists) {
  decodeInto(decodePortInventory, frame, *lists.ports);
  decodeInto(decodeAnlgChannelInventory, frame, *lists.channels);
  decodeInto(decodeSupportedPGNList, frame, *lists.supported);
  decodeInto(decodeRxPGNEnableList, frame, *lists.rx);
  decodeInto(decodeTxPGNEnableList, frame, *lists.tx);
  // A real count is at most eight bits for each byte of two bitmaps of kTxBitmapBytes: with 4
  // bytes apiece that would be 64.
  require(lists.tx->enabledBits == kTxBitmapsPending ||
              (lists.tx->enabledBits >= 0 && lists.tx->enabledBits <= int{2 * 8 * kTxBitmapBytes}),
          "enabled bit count");

  decodeFresh(decodeNMEAProductInfo, frame);
  decodeFresh(decodeNMEAProductInfoPart1, frame);
  decodeFresh(decodeNMEAProductInfoText, frame);
  decodeFresh(decodeHardwareInfo, frame);
  decodeFresh(decodeOperatingMode, frame);
  decodeFresh(decodeTotalTime, frame);
  decodeFresh(decodeCANConfig, frame);
  decodeFresh(decodeCANInfoField, frame);
  decodeFresh(decodeRxPGNEnable, frame);
  decodeFresh(decodeTxPGNEnable, frame);
  decodeFresh(decodePGNEnableListResult, frame);
  decodeFresh(decodeParamsPGNEnableLists, frame);
  decodeFresh(decodeCommandAck, frame);
  decodeFresh(decodeNonVolKeyValuePair, frame);
  decodeFresh(decodeU8Result, frame);
  decodeFresh(decodeI2CReadBytes, frame);
  decodeFresh(decodePortPCodes, frame);
  decodeFresh(decodePortDupDelete, frame);
  decodeFresh(decodeEchoReply, frame);
  decodeFresh(decodePortBaudrate, frame);
  decodeFresh(decodeChannelSetting, frame);
  decodeFresh(decodeAnlgSample, frame);
  decodeFresh(decodeProgramDBSetSector, frame);
  decodeFresh(decodeProgramDBFinalise, frame);
  decodeFresh(decodeProgramDBRead, frame);
  decodeFresh(decodeBootloaderConnect, frame);
  decodeFresh(decodeBootEraseFlash, frame);
  decodeFresh(decodeBootCrcFlash, frame);
  decodeFresh(decodeBootWriteResult, frame);
  decodeFresh(decodeBootRead, frame);
  decodeFresh(decodeBootCodecReport, frame);
  decodeFresh(decodeMdtRequestTransfer, frame);
  decodeFresh(decodeMdtStartOfTransfer, frame);
  decodeFresh(decodeMdtDataFrame, frame);
  decodeFresh(decodeMdtEndOfTransfer, frame);
  decodeFresh(decodeStartupStatus, frame);
  decodeFresh(decodeErrorReport, frame);
  decodeFresh(decodeSystemStatus, frame);
  decodeFresh(decodeAnalogueSampleReport, frame);
  decodeFresh(decodeNegativeAck, frame);

  // Not run through decodeFresh, because this record needs a text buffer before the call. The
  // buffer starts out empty and is owned here, not by the record.
  auto debug = std::make_unique<DecodeDebugValue_s>();
  const auto text = std::make_unique<uint8_t[]>(kDebugTextCapacity);
  debug->text = PeloBuf_s{0, kDebugTextCapacity, 0, text.get()};
  (void)decodeDebugValue(&frame, debug.get());
  require(debug->text.length <= kDebugTextCapacity, "debug text length");
}

// The frame's bytes as the data of a group-function reply from the node the request went to;
// the request names the unique ID of the reply's byte 4, so that fields replies get read.
void groupFunctionReply(const std::vector<uint8_t>& bytes) {
  constexpr uint8_t kNode = 35;
  // The unique ID sits at index 4 of the request as well as of the reply: a reply with 0x07 there
  // gets a request with 0x07. Replies of four bytes or fewer get 0.
  const uint8_t uniqueId = bytes.size() > 4 ? bytes[4] : 0;
  const uint8_t request[] = {3, 0x12, 0xF1, 0x01, uniqueId, 0, 1, 1};
  const auto reply = std::make_unique<N2kGroupFunctionReply_s>();
  N2kComplexGFCommand command(nullptr, reply.get(), nullptr, 3, kGroupFunctionPgn, kNode,
                              sizeof request, request, 0);
  N2KMsg_s message{};
  message.pgn = kGroupFunctionPgn;
  message.source = kNode;
  message.length = static_cast<uint32_t>(std::min(bytes.size(), sizeof message.data));
  // An empty vector may hand out a null pointer, which memcpy does not accept even for zero bytes.
  if (message.length > 0) std::memcpy(message.data, bytes.data(), message.length);
  command.onN2kMessage(message);
  require(reply->valueLength <= sizeof reply->value, "group-function values overrun the record");
}

}  // namespace
}  // namespace Pelorvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // New for each input, so list state builds up within one input and is not carried into the next.
  Pelorvane::Lists lists;
  size_t at = 0;
  while (at < size) {
    // Cuts the last reply short when its length byte asks for more than is left. Input 03 A B C 05
    // D gives n = 3 and moves at to 4; then the smaller of 5 and 6 - 4 - 1 = 1 gives n = 1, and at
    // ends at 6.
    const size_t n = std::min<size_t>(data[at], size - at - 1);
    std::vector<uint8_t> bytes(data + at + 1, data + at + 1 + n);  // exact size
    at += 1 + n;
    // The frame only borrows bytes, which outlives both calls. A zero-length reply is passed with
    // a null pointer, a case the decoders must take too.
    const Pelorvane::PeloBuf_s frame{n, n, 1000, n ? bytes.data() : nullptr};
    Pelorvane::decodeEveryReply(frame, lists);
    Pelorvane::groupFunctionReply(bytes);
  }
  return 0;
}
