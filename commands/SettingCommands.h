// Command classes of the main application that read and change a device's settings: restart and
// commit, port P-codes, duplicate deletion, total time, port baud rates, echo and JSON RPC,
// non-volatile key-value pairs, CAN configuration and information texts, single-PGN enables and
// the PGN enable list operations, analogue channel settings and the one-shot sample. Each class
// holds a copy of its request fields and a pointer to the caller's reply record; built and run
// by the end point on the caller's thread (see Command). The test-jig commands are in
// TestJigCommands.h, the list commands in ListCommands.h.
#pragma once

#include <cstdint>
#include <string>

#include "commands/CommandTemplates.h"
#include "commands/IdentityReplies.h"
#include "commands/ListReplies.h"
#include "commands/MainAppReplies.h"
#include "commands/PortReplies.h"

namespace Pelorvane {

using ReInitMainApp = BareRequest<kBemReInitMainApp, DecodeAck_s, decodeCommandAck, 300, 1>;
using CommitToEEPROM = BareRequest<kBemCommitToEEPROM, DecodeAck_s, decodeCommandAck, 300, 1>;
using CommitToFlash = BareRequest<kBemCommitToFlash, DecodeAck_s, decodeCommandAck, 300, 1>;

using GetPortPCode = BareRequest<kBemPortPCode, DecodeArrayU8_s, decodePortPCodes, 300, 2>;
using SetPortPCode =
    CountedRequest<kBemPortPCode, DecodeArrayU8_s, decodePortPCodes, 300, 1, encodeSetPortPCode>;
using GetPortDupDelete =
    BareRequest<kBemPortDupDelete, DecodeArrayU8_s, decodePortDupDelete, 300, 2>;
using SetPortDupDelete = CountedRequest<kBemPortDupDelete, DecodeArrayU8_s, decodePortDupDelete,
                                        300, 1, encodeSetPortDupDelete>;

using GetTotalTime = BareRequest<kBemTotalTime, DecodeTotalTime_s, decodeTotalTime, 300, 2>;

class SetTotalTime : public ReplyCommand<DecodeTotalTime_s, decodeTotalTime>,
                     public CommandPolicy<300, 1> {
 public:
  SetTotalTime(uint32_t value1, uint32_t value2, DecodeTotalTime_s* reply, Encrypt* cipher,
               uint32_t timeoutMs);
  int encode() override;

 private:
  uint32_t value1_;
  uint32_t value2_;
};

using GetPortBaudrate =
    U8Request<kBemPortBaudrate, DecodePortBaudrate_s, decodePortBaudrate, 300, 2>;

class SetPortBaudrate : public ReplyCommand<DecodePortBaudrate_s, decodePortBaudrate>,
                        public CommandPolicy<300, 1> {
 public:
  SetPortBaudrate(uint8_t port, uint32_t sessionBaud, uint32_t storeBaud,
                  DecodePortBaudrate_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;

 private:
  uint8_t port_;
  uint32_t sessionBaud_;
  uint32_t storeBaud_;
};

using EchoCommand = CountedRequest<kBemEcho, DecodeArrayU8_s, decodeEchoReply, 300, 1, encodeEcho>;
using JSONRpcCommand =
    CountedRequest<kBemJSONRpc, DecodeArrayU8_s, decodeEchoReply, 300, 1, encodeJSONRpc>;

// Key and value are copied; lengths beyond what a request can carry are kept so that the
// encoder refuses them, and a missing key or value with a length gives -1998.
class GetNonVolKeyValuePair
    : public ReplyCommand<DecodeNonVolKeyValuePair_s, decodeNonVolKeyValuePair>,
      public CommandPolicy<300, 2> {
 public:
  GetNonVolKeyValuePair(uint32_t variant, const uint8_t* key, uint8_t keyLength,
                        DecodeNonVolKeyValuePair_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;

 private:
  uint32_t variant_;
  uint8_t keyLength_;
  bool missing_;
  uint8_t key_[kKeyValueKeyMax] = {};
};

class SetNonVolKeyValuePair
    : public ReplyCommand<DecodeNonVolKeyValuePair_s, decodeNonVolKeyValuePair>,
      public CommandPolicy<300, 1> {
 public:
  SetNonVolKeyValuePair(uint32_t variant, const uint8_t* key, uint8_t keyLength,
                        const uint8_t* value, uint8_t valueLength,
                        DecodeNonVolKeyValuePair_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;

 private:
  uint32_t variant_;
  uint8_t keyLength_;
  uint8_t key_[kKeyValueKeyMax] = {};
  uint8_t valueLength_;
  bool missing_;
  uint8_t value_[kKeyValueValueMax] = {};
};

using GetCANConfig = BareRequest<kBemCANConfig, DecodeCANConfig_s, decodeCANConfig, 300, 3>;

class SetCANConfig : public ReplyCommand<DecodeCANConfig_s, decodeCANConfig>,
                     public CommandPolicy<300, 1> {
 public:
  // Preferred source address (0 to 251, or 255), NAME system instance (0 to 12, or 255), NAME
  // device instance (0 to 252, or 255).
  SetCANConfig(uint8_t preferredAddress, uint8_t systemInstance, uint8_t deviceInstance,
               DecodeCANConfig_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;

 private:
  uint8_t preferredAddress_;
  uint8_t systemInstance_;
  uint8_t deviceInstance_;
};

using GetCANInfoField1 =
    BareRequest<kBemCANInfoField1, DecodeCANInfoField_s, decodeCANInfoField, 300, 2>;
using GetCANInfoField2 =
    BareRequest<kBemCANInfoField2, DecodeCANInfoField_s, decodeCANInfoField, 300, 2>;
using GetCANInfoField3 =
    BareRequest<kBemCANInfoField3, DecodeCANInfoField_s, decodeCANInfoField, 300, 2>;

// Writes installation description 1 (0xA043) or 2 (0xA044); owns its copy of the text, of which
// the request carries the first 70 characters.
template <uint32_t ReplyKey>
class SetCANInfoField : public ReplyCommand<DecodeCANInfoField_s, decodeCANInfoField>,
                        public CommandPolicy<300, 1> {
 public:
  SetCANInfoField(std::string text, DecodeCANInfoField_s* reply, Encrypt* cipher,
                  uint32_t timeoutMs)
      : ReplyCommand(reply, cipher, ReplyKey, timeoutMs, kRetries), text_(std::move(text)) {}
  int encode() override {
    const auto length = static_cast<uint32_t>(std::min<size_t>(text_.size(), kCanInfoRequestMax));
    return encodeSetCANInfoField(request(), 0xA100u | (ReplyKey & 0xFF), text_.data(), length);
  }

 private:
  std::string text_;
};

// A PGN, then for the sets enable and the mask or the period.
template <uint8_t Id, typename Record, int32_t (*Decode)(const PeloBuf_s*, Record*)>
class GetPGNEnable : public ReplyCommand<Record, Decode>, public CommandPolicy<300, 2> {
 public:
  GetPGNEnable(uint32_t pgn, Record* reply, Encrypt* cipher, uint32_t timeoutMs)
      : ReplyCommand<Record, Decode>(reply, cipher, mainAppReplyKey(Id), timeoutMs, 2), pgn_(pgn) {}
  int encode() override { return encodeGetPGNEnable(this->request(), Id, pgn_); }

 private:
  uint32_t pgn_;
};
using GetRxPGNEnable = GetPGNEnable<kBemRxPGNEnable, DecodeRxPGNEnable_s, decodeRxPGNEnable>;
using GetTxPGNEnable = GetPGNEnable<kBemTxPGNEnable, DecodeTxPGNEnable_s, decodeTxPGNEnable>;

// A PGN, its enable, and the receive mask (kRxMaskNone leaves it out) or the transmit period.
template <uint8_t Id, typename Record, int32_t (*Decode)(const PeloBuf_s*, Record*),
          uint32_t Retries, int32_t (*Encode)(PeloBuf_s*, uint32_t, uint32_t, uint32_t)>
class SetPGNEnable : public ReplyCommand<Record, Decode>, public CommandPolicy<300, Retries> {
 public:
  SetPGNEnable(uint32_t pgn, uint32_t enable, uint32_t setting, Record* reply, Encrypt* cipher,
               uint32_t timeoutMs)
      : ReplyCommand<Record, Decode>(reply, cipher, mainAppReplyKey(Id), timeoutMs, Retries),
        pgn_(pgn),
        enable_(enable),
        setting_(setting) {}
  int encode() override { return Encode(this->request(), pgn_, enable_, setting_); }

 private:
  uint32_t pgn_;
  uint32_t enable_;
  uint32_t setting_;
};
using SetRxPGNEnable =
    SetPGNEnable<kBemRxPGNEnable, DecodeRxPGNEnable_s, decodeRxPGNEnable, 1, encodeSetRxPGNEnable>;
using SetTxPGNEnable =
    SetPGNEnable<kBemTxPGNEnable, DecodeTxPGNEnable_s, decodeTxPGNEnable, 2, encodeSetTxPGNEnable>;

// Empties (clear) or restores to the device's defaults (default) list 0 receive, 1 transmit or
// 2 both.
template <uint8_t Id, int32_t (*Encode)(PeloBuf_s*, uint32_t)>
class PGNEnableListRequest
    : public ReplyCommand<DecodePGNEnableListResult_s, decodePGNEnableListResult>,
      public CommandPolicy<500, 1> {
 public:
  PGNEnableListRequest(uint32_t list, DecodePGNEnableListResult_s* reply, Encrypt* cipher,
                       uint32_t timeoutMs)
      : ReplyCommand(reply, cipher, mainAppReplyKey(Id), timeoutMs, kRetries), list_(list) {}
  int encode() override { return Encode(request(), list_); }

 private:
  uint32_t list_;
};
using ClearPGNEnableList = PGNEnableListRequest<kBemClearPGNEnableList, encodeClearPGNEnableList>;
using DefaultPGNEnableList =
    PGNEnableListRequest<kBemDefaultPGNEnableList, encodeDefaultPGNEnableList>;
using ActivatePGNEnableLists =
    BareRequest<kBemActivatePGNEnableLists, DecodeAck_s, decodeCommandAck, 500, 1>;
using GetParamsPGNEnableLists = BareRequest<kBemParamsPGNEnableLists, DecodeParamsPGNEnableLists_s,
                                            decodeParamsPGNEnableLists, 300, 2>;

using GetChannelRange =
    U8Request<kBemChannelRange, DecodeChannelSetting_s, decodeChannelSetting, 300, 2>;
using GetChannelIFeed =
    U8Request<kBemChannelIFeed, DecodeChannelSetting_s, decodeChannelSetting, 300, 1>;

// Channel ID and the range or current-feed level (kChannelAutomatic for automatic).
template <uint8_t Id>
class SetChannelSetting : public ReplyCommand<DecodeChannelSetting_s, decodeChannelSetting>,
                          public CommandPolicy<300, 1> {
 public:
  SetChannelSetting(uint8_t channel, uint8_t value, DecodeChannelSetting_s* reply, Encrypt* cipher,
                    uint32_t timeoutMs)
      : ReplyCommand(reply, cipher, mainAppReplyKey(Id), timeoutMs, kRetries),
        channel_(channel),
        value_(value) {}
  int encode() override { return encodeSetChannelSetting(request(), Id, channel_, value_); }

 private:
  uint8_t channel_;
  uint8_t value_;
};
using SetChannelRange = SetChannelSetting<kBemChannelRange>;
using SetChannelIFeed = SetChannelSetting<kBemChannelIFeed>;

class AnlgSampleRqst : public ReplyCommand<DecodeAnlgSample_s, decodeAnlgSample>,
                       public CommandPolicy<300, 1> {
 public:
  // Channel type (0 samples, 1 frequency), channel ID, number of samples (0 off, 255 until
  // switched off).
  AnlgSampleRqst(uint8_t channelType, uint8_t channel, uint8_t samples, DecodeAnlgSample_s* reply,
                 Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;

 private:
  uint8_t channelType_;
  uint8_t channel_;
  uint8_t samples_;
};

}  // namespace Pelorvane
