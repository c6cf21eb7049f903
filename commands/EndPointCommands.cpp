// The end point's operations of the main application's command catalogue beyond identity and
// mode: each builds its command with the caller's arguments and record and runs it.
#include <algorithm>
#include <cstring>
#include <limits>

#include "commands/EndPoint.h"
#include "commands/ListCommands.h"
#include "commands/SettingCommands.h"
#include "commands/TestJigCommands.h"

namespace Pelorvane {
namespace {

// A buffer's size as a request count; anything too long for a request stays too long.
uint32_t countOf(const PeloBuf& data) {
  // Clamping matters where sizes are 64 bits wide: a plain cast would turn a size of 0x100000005
  // into 5, and the oversized buffer would pass as a short request. Clamped, it becomes
  // 0xFFFFFFFF.
  return static_cast<uint32_t>(
      std::min<uint64_t>(data.size(), std::numeric_limits<uint32_t>::max()));
}

}  // namespace

// A command type used here must take its own arguments first, then the cipher and the time-out,
// and must offer kBaseTimeoutMs. The command lives in this stack frame until run returns, so
// arguments passed by pointer need to last only as long as the call. The body stands in this
// source file, so operations that use it belong here too.
template <typename C, typename... Args>
int EndPoint::runCommand(Args&&... args) {
  C command(std::forward<Args>(args)..., &commandCipher_, timeoutFor(C::kBaseTimeoutMs));
  return run(command);
}

// The reply pointer goes to the command as it came. Wrappers of this form do not look at it; the
// result code is whatever the command returns.
int EndPoint::reInitMainApp(DecodeAck_s* reply) { return runCommand<ReInitMainApp>(reply); }
int EndPoint::commitToEEPROM(DecodeAck_s* reply) { return runCommand<CommitToEEPROM>(reply); }
int EndPoint::commitToFlash(DecodeAck_s* reply) { return runCommand<CommitToFlash>(reply); }

int EndPoint::getPortPCode(DecodeArrayU8_s* reply) { return runCommand<GetPortPCode>(reply); }
// The array must hold count entries until the call returns. Pointer and count are passed on
// together, with no check at this level.
int EndPoint::setPortPCode(uint32_t count, const uint8_t* pcodes, DecodeArrayU8_s* reply) {
  return runCommand<SetPortPCode>(count, pcodes, reply);
}
int EndPoint::getPortDupDelete(DecodeArrayU8_s* reply) {
  return runCommand<GetPortDupDelete>(reply);
}
int EndPoint::setPortDupDelete(uint32_t count, const uint8_t* flags, DecodeArrayU8_s* reply) {
  return runCommand<SetPortDupDelete>(count, flags, reply);
}

int EndPoint::getTotalTime(DecodeTotalTime_s* reply) { return runCommand<GetTotalTime>(reply); }
// The set form fills the same record type as the get form, so a caller can treat both replies
// alike.
int EndPoint::setTotalTime(uint32_t value1, uint32_t value2, DecodeTotalTime_s* reply) {
  return runCommand<SetTotalTime>(value1, value2, reply);
}

int EndPoint::getPortBaudrate(uint8_t port, DecodePortBaudrate_s* reply) {
  return runCommand<GetPortBaudrate>(port, reply);
}
// The two rates have the same type, so swapping them would compile. Keep the order session, then
// store, down to the command.
int EndPoint::setPortBaudrate(uint8_t port, uint32_t sessionBaud, uint32_t storeBaud,
                              DecodePortBaudrate_s* reply) {
  return runCommand<SetPortBaudrate>(port, sessionBaud, storeBaud, reply);
}

int EndPoint::getPortInventory(DecodePortInventory_s* reply) {
  return runCommand<GetPortInventory>(reply);
}
int EndPoint::getAnlgChannelInventory(DecodeAnlgChannelInventory_s* reply) {
  return runCommand<GetAnlgChannelInventory>(reply);
}
int EndPoint::getSupportedPGNList(DecodeSupportedPGNList_s* reply) {
  return runCommand<GetSupportedPGNList>(reply);
}

int EndPoint::getCANConfig(DecodeCANConfig_s* reply) { return runCommand<GetCANConfig>(reply); }
// Three byte arguments in a row: the compiler cannot notice a changed order here or at the caller.
int EndPoint::setCANConfig(uint8_t preferredAddress, uint8_t systemInstance, uint8_t deviceInstance,
                           DecodeCANConfig_s* reply) {
  return runCommand<SetCANConfig>(preferredAddress, systemInstance, deviceInstance, reply);
}

// Gathers one record from three separate commands, so it has no command of its own. Each read
// takes and releases its key lock, and another thread's command may run between them. The null
// check is needed here because the addresses of the reply's members are formed before any command
// sees it.
int EndPoint::getNMEAConfigInfo(DecodeNMEAConfigInfo_s* reply) {
  if (reply == nullptr) return ZVR_MISSING_OBJECT;
  using Getter = int (EndPoint::*)(DecodeCANInfoField_s*);
  // The arrays decay to plain char pointers in this table, so their sizes are lost. Each must have
  // room for the whole text array of DecodeCANInfoField_s.
  const std::pair<Getter, char*> fields[] = {
      {&EndPoint::getCANInfoField1, reply->installation1},
      {&EndPoint::getCANInfoField2, reply->installation2},
      {&EndPoint::getCANInfoField3, reply->manufacturerInfo}};
  DecodeCANInfoField_s field{};
  for (const auto& [get, text] : fields) {
    // Cleared before each read so that nothing of the previous field's text can remain behind a
    // shorter one.
    field = {};
    const int rc = (this->*get)(&field);
    // Stops at the first failure and leaves the reply partly filled. If the second read fails,
    // installation1 is already new, while installation2, manufacturerInfo and ack are untouched.
    if (rc != ZVR_OK) return rc;
    // Copies the full array, not just the characters in use, so the bytes after the text are
    // overwritten too.
    std::memcpy(text, field.text, sizeof field.text);
  }
  // The one ack in the reply is that of the last read, the third field.
  reply->ack = field.ack;
  return ZVR_OK;
}

int EndPoint::getCANInfoField1(DecodeCANInfoField_s* reply) {
  return runCommand<GetCANInfoField1>(reply);
}
// Fields one and two share one command template, and its argument alone tells them apart; it must
// differ from the one in setCANInfoField2. The third field has only a getter.
int EndPoint::setCANInfoField1(const std::string& text, DecodeCANInfoField_s* reply) {
  return runCommand<SetCANInfoField<0xA043>>(text, reply);
}
int EndPoint::getCANInfoField2(DecodeCANInfoField_s* reply) {
  return runCommand<GetCANInfoField2>(reply);
}
int EndPoint::setCANInfoField2(const std::string& text, DecodeCANInfoField_s* reply) {
  return runCommand<SetCANInfoField<0xA044>>(text, reply);
}
int EndPoint::getCANInfoField3(DecodeCANInfoField_s* reply) {
  return runCommand<GetCANInfoField3>(reply);
}

int EndPoint::getRxPGNEnable(uint32_t pgn, DecodeRxPGNEnable_s* reply) {
  return runCommand<GetRxPGNEnable>(pgn, reply);
}
// Has the same shape as setTxPGNEnable, but the last number is a mask here and a period in
// milliseconds there.
int EndPoint::setRxPGNEnable(uint32_t pgn, uint32_t enable, uint32_t mask,
                             DecodeRxPGNEnable_s* reply) {
  return runCommand<SetRxPGNEnable>(pgn, enable, mask, reply);
}
int EndPoint::getTxPGNEnable(uint32_t pgn, DecodeTxPGNEnable_s* reply) {
  return runCommand<GetTxPGNEnable>(pgn, reply);
}
int EndPoint::setTxPGNEnable(uint32_t pgn, uint32_t enable, uint32_t periodMs,
                             DecodeTxPGNEnable_s* reply) {
  return runCommand<SetTxPGNEnable>(pgn, enable, periodMs, reply);
}
int EndPoint::getRxPGNEnableList(DecodeRxPGNEnableList_s* reply) {
  return runCommand<GetRxPGNEnableList>(reply);
}
int EndPoint::getTxPGNEnableList(DecodeTxPGNEnableList_s* reply) {
  return runCommand<GetTxPGNEnableList>(reply);
}
// Takes the same arguments and reply type as defaultPGNEnableList. Only the command type separates
// the two, so a mix-up would compile.
int EndPoint::clearPGNEnableList(uint32_t list, DecodePGNEnableListResult_s* reply) {
  return runCommand<ClearPGNEnableList>(list, reply);
}
int EndPoint::activatePGNEnableLists(DecodeAck_s* reply) {
  return runCommand<ActivatePGNEnableLists>(reply);
}
int EndPoint::defaultPGNEnableList(uint32_t list, DecodePGNEnableListResult_s* reply) {
  return runCommand<DefaultPGNEnableList>(list, reply);
}
int EndPoint::getParamsPGNEnableLists(DecodeParamsPGNEnableLists_s* reply) {
  return runCommand<GetParamsPGNEnableLists>(reply);
}

// The buffer is dereferenced here to get its size and bytes, so null must be caught before the
// command is built. An empty buffer is passed on as count 0. The same holds for jsonRpcCommand.
int EndPoint::echoCommand(const PeloBuf* data, DecodeArrayU8_s* reply) {
  if (data == nullptr) return ZVR_MISSING_OBJECT;
  return runCommand<EchoCommand>(countOf(*data), data->data(), reply);
}
int EndPoint::jsonRpcCommand(const PeloBuf* json, DecodeArrayU8_s* reply) {
  if (json == nullptr) return ZVR_MISSING_OBJECT;
  return runCommand<JSONRpcCommand>(countOf(*json), json->data(), reply);
}

int EndPoint::getNonVolKeyValuePair(uint32_t selector, const uint8_t* key, uint8_t keyLength,
                                    DecodeNonVolKeyValuePair_s* reply) {
  return runCommand<GetNonVolKeyValuePair>(selector, key, keyLength, reply);
}
// Key and value travel as pointer and length, so they need no terminator. The byte-sized lengths
// limit each to 255 bytes.
int EndPoint::setNonVolKeyValuePair(uint32_t selector, const uint8_t* key, uint8_t keyLength,
                                    const uint8_t* value, uint8_t valueLength,
                                    DecodeNonVolKeyValuePair_s* reply) {
  return runCommand<SetNonVolKeyValuePair>(selector, key, keyLength, value, valueLength, reply);
}

// The range and feed operations share one reply type, so the record's type does not tell which
// setting was read.
int EndPoint::getChannelRange(uint8_t channel, DecodeChannelSetting_s* reply) {
  return runCommand<GetChannelRange>(channel, reply);
}
int EndPoint::setChannelRange(uint8_t channel, uint8_t range, DecodeChannelSetting_s* reply) {
  return runCommand<SetChannelRange>(channel, range, reply);
}
int EndPoint::getChannelIFeed(uint8_t channel, DecodeChannelSetting_s* reply) {
  return runCommand<GetChannelIFeed>(channel, reply);
}
int EndPoint::setChannelIFeed(uint8_t channel, uint8_t level, DecodeChannelSetting_s* reply) {
  return runCommand<SetChannelIFeed>(channel, level, reply);
}
// Channel type, channel and sample count are all bytes; their order must match the command's
// constructor.
int EndPoint::anlgSampleRqst(uint8_t channelType, uint8_t channel, uint8_t samples,
                             DecodeAnlgSample_s* reply) {
  return runCommand<AnlgSampleRqst>(channelType, channel, samples, reply);
}

int EndPoint::getJigLidMicroswitch(DecodeU8Result_s* reply) {
  return runCommand<GetJigLidMicroswitch>(reply);
}
// The four USB setters differ only in their command type. When adding or copying one, check the
// template argument, since a wrong one still compiles.
int EndPoint::setEutUsbILimitSelect(uint8_t value, DecodeAck_s* reply) {
  return runCommand<SetEutUsbILimitSelect>(value, reply);
}
int EndPoint::setEutUsbVBUS(uint8_t value, DecodeAck_s* reply) {
  return runCommand<SetEutUsbVBUS>(value, reply);
}
int EndPoint::setEutUsbDPDM(uint8_t value, DecodeAck_s* reply) {
  return runCommand<SetEutUsbDPDM>(value, reply);
}
int EndPoint::setEutUsbOCS(uint8_t value, DecodeAck_s* reply) {
  return runCommand<SetEutUsbOCS>(value, reply);
}
int EndPoint::getEutUsbBusFault(DecodeU8Result_s* reply) {
  return runCommand<GetEutUsbBusFault>(reply);
}
int EndPoint::getEutUsbPortPwr(DecodeU8Result_s* reply) {
  return runCommand<GetEutUsbPortPwr>(reply);
}
// Start, write, read and stop are separate commands, and run locks for one command at a time. A
// caller that needs a whole bus sequence uninterrupted must serialise it itself.
int EndPoint::setI2CStart(DecodeAck_s* reply) { return runCommand<SetI2C_Start>(reply); }
int EndPoint::setI2CStop(DecodeAck_s* reply) { return runCommand<SetI2C_Stop>(reply); }
int EndPoint::setI2CWriteBytes(uint8_t count, const uint8_t* data, DecodeAck_s* reply) {
  // The braces widen the count to the 32-bit form that the other counted writes pass, and would
  // reject a narrowing conversion.
  return runCommand<SetI2C_WriteBytes>(uint32_t{count}, data, reply);
}
int EndPoint::getI2CReadBytes(uint8_t count, DecodeArrayU8_s* reply) {
  return runCommand<GetI2C_ReadBytes>(count, reply);
}

}  // namespace Pelorvane
