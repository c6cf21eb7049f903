// The NMEA 0183 output of the translation engine. N183Controller walks the configuration
// image's sentence records and, for each one enabled for transmit and due, builds one sentence
// (or one multi-sentence group) per key combination the NMEA 2000 store holds, and hands each
// finished sentence to the emit callback. The same builder serves the stream converters (AIS,
// GST, DSC with DSE, "$PTBQ"), which the field-event channel's slot 0 reaches through
// dispatchN2kFieldEvent. Sentences are text without checksum or line end. Fixed buffers, no
// allocation, no locks: the engine's thread only; callbacks run inside the calls.
#pragma once

#include <cstdint>

#include "foundation/ReposValue.h"
#include "nmea/translate/DBRecordView.h"
#include "nmea/translate/EngineCodes.h"
#include "nmea/translate/FieldEventSink.h"
#include "nmea/translate/KeyIteration.h"
#include "nmea/translate/ReposStore.h"

namespace Pelorvane {

inline constexpr uint32_t kSentenceChars = 100;
inline constexpr uint32_t kSentencePositions = 23;  // position 0 is the address
inline constexpr uint32_t kOutputChars = 200;

// The sentence under construction: field texts in the order written, and where each position's
// text lies. Joined in position order at the end.
struct N183SentenceText {
  char text[kSentenceChars];
  uint32_t length;
  struct Position {
    uint8_t start;
    uint8_t length;
    bool written;
  } positions[kSentencePositions];
  int32_t current;  // the position last written; -1 after a bad position
  uint32_t used;    // positions in use
};

// Clears the text and sets the number of positions in use (at most 23).
void sentenceTextBegin(N183SentenceText* s, uint32_t positions);
// The characters of one position: 0, -889 (position outside 0..22), -888 (written before,
// nothing changes) or -1398 (characters beyond the 100th were dropped).
int32_t sentenceTextWrite(N183SentenceText* s, uint32_t position, const char* chars, uint32_t n);
// More characters for the position last written: 0 or -1398.
int32_t sentenceTextAppend(N183SentenceText* s, const char* chars, uint32_t n);

// A finished sentence: the joined text, its length and the clock reading when it was finished.
struct N183Output {
  char text[kOutputChars];
  uint32_t length;
  uint32_t tick;
};

using SentenceEmitFn = void (*)(void* context, const N183Output* sentence);

inline constexpr uint32_t kPendingValues = 6;
inline constexpr uint32_t kExpansionBytes = 114;
inline constexpr uint32_t kExpansionSymbols = 6;
inline constexpr uint32_t kFrequencyBytes = 12;
inline constexpr uint32_t kAddressBytes = 5;

// Working storage of the GST, DSC/DSE and "$PTBQ" converters.
struct GeneralConverterState {
  int32_t status;  // 0 while the stream is good
  struct Pending {
    uint32_t dataType;
    ReposValue_s value;
  } pending[kPendingValues];
  uint8_t pendingCount;
  int32_t category;       // RD_DSC_CategorySymbol, -1 none
  int32_t endOfSequence;  // RD_DSC_EosSymbol, -1 none
  uint8_t expansion[kExpansionBytes];
  uint32_t expansionLength;
  struct Symbol {
    uint8_t symbol;
    uint32_t start;   // of its data in the expansion bytes
    uint32_t length;  // of its data
  } symbols[kExpansionSymbols];
  uint8_t symbolCount;
  uint8_t address[kAddressBytes];
  bool haveAddress;
  uint8_t frequency[kFrequencyBytes];
  uint32_t frequencyLength;
};

inline constexpr uint32_t kAisOutputPayloadBytes = 124;

// Working storage of the AIS converter: the payload being packed and what the sentences need.
struct AisEncoderState {
  uint8_t payload[kAisOutputPayloadBytes];
  uint32_t bits;  // written so far (the highest bit touched)
  uint32_t bytes;
  uint32_t chars;
  uint32_t charsSent;
  uint32_t fillBits;
  uint32_t bytesPerSentence;  // 45
  uint32_t charsPerSentence;  // 60
  bool binaryAsAbmBbm;        // send binary messages as ABM/BBM
  bool armouredAllowed;
  uint8_t sequence10;  // 0-9
  uint8_t sequence4;   // 0-3
  uint32_t skipFrom;   // layout rows [skipFrom, skipTo) are not in the payload
  uint32_t skipTo;
  int64_t length;  // RD_AIS_Length, tenths of a metre; -1 not yet
  int64_t aft;     // RD_AIS_PositionRefAft
  int64_t beam;
  int64_t starboard;
  int32_t binaryFlag;  // remembered for the sentence fields; -1 none
  int32_t destinationIndicator;
  int64_t destination;
  int32_t sequenceNumber;
  int32_t transceiver;    // 128 when not usable
  uint32_t binaryEnd;     // bit after the binary data written
  uint32_t nameChars;     // message 21: characters of the name written
  int64_t binaryBits;     // the binary data's size in bits; -1 not given
  int64_t userId;         // -1 not known
  int64_t mothership;     // an auxiliary craft's parent MMSI; -1 not known
  uint32_t destinations;  // messages 7 and 13: the destinations given
};

struct SentenceBuilder {
  ReposStore_s* store;  // the NMEA 2000 store (side 0)
  const DBSentenceView* view;
  const DBSentenceRecord* record;
  N183SentenceText sentence;
  N183Output output;
  int32_t total;  // -1 for a single sentence
  int32_t number;
  int32_t sequenceId;  // -1 none
  uint32_t instances;
  uint32_t instancesSent;
  int32_t error;
  KeyIteration* keys;  // of the current pass; null: keys 255, instance 0
  uint8_t currentInstance;
  SentenceEmitFn emit;
  void* emitContext;
  FieldEventSink* sink;
  TranslateClock* clock;
  GeneralConverterState general;
  AisEncoderState ais;
};

void sentenceBuilderInit(SentenceBuilder* builder, ReposStore_s* store, const DBSentenceView* view,
                         FieldEventSink* sink, TranslateClock* clock);

// Starts a record: 0, -891 (no record), -879 (no transmit bit), -1995 (multi-sentence without a
// block) or -883 (a sentence count of 0). Sets the instance and sentence counts.
int32_t startSentenceRecord(SentenceBuilder* builder, const DBSentenceRecord* record);
// Builds and emits every sentence of a record for the key combination in use: 0 or the code
// that stopped it (also kept in builder->error).
int32_t buildSentences(SentenceBuilder* builder, const DBSentenceRecord* record);
// The steps of one sentence.
int32_t writeSentenceHeader(SentenceBuilder* builder);
int32_t writeSentenceFields(SentenceBuilder* builder);
int32_t joinSentence(SentenceBuilder* builder);

// Positions a sentence of the current record uses with `blocks` repeated blocks: the address,
// the fields, at least the counters of a multi-sentence record (at most 23).
uint32_t sentencePositions(const SentenceBuilder* builder, uint32_t blocks);
// One field record of the current record for the instance, read from the store and encoded;
// `shift` moves it by whole blocks. 0, or the reason it stays empty (-877 when the key chain has
// no entry for the key in use).
int32_t writeRecordField(SentenceBuilder* builder, const DBSentenceFieldRecord* field,
                         uint32_t shift, uint8_t instance);

// Writers for the converters; positions count the address as 0.
int32_t writeField(SentenceBuilder* builder, uint32_t position, const ReposValue_s* value,
                   int8_t decimals);
int32_t writeChar(SentenceBuilder* builder, uint32_t position, char c);
int32_t writeText(SentenceBuilder* builder, uint32_t position, const char* text);
// Zero-padded digits appended to the position last written.
int32_t writeDigits(SentenceBuilder* builder, int64_t value, uint32_t width);
// Encodes a value into a field by the field record's type (units, letters, validity); the field
// record's positions count data fields from 0. 0 or the reason the field stays empty.
int32_t encodeSentenceField(SentenceBuilder* builder, const DBSentenceFieldRecord* field,
                            uint32_t shift, const ReposValue_s* value, uint8_t unit, char letter);

// A number with `decimals` fraction digits (trailing zeros dropped; negative decimals: an integer
// zero-padded to that width), at most 10 digits: its length, 0 when it does not fit.
uint32_t formatNumber(int64_t mantissa, int8_t decimals, char* out, uint32_t capacity);

// The slot-0 handler of the field-event channel: routes by the converter kind.
void dispatchN2kFieldEvent(void* context, uint8_t kind, uint32_t dataType, const void* value);
void generalSentenceConverter(SentenceBuilder* builder, uint8_t kind, uint32_t dataType,
                              const void* value);
void proprietarySentenceConverter(SentenceBuilder* builder, uint8_t kind, uint32_t position,
                                  const void* value);
void aisSentenceConverter(SentenceBuilder* builder, uint8_t kind, uint32_t dataType,
                          const void* value);
// The armoured sentences of the payload packed by the AIS converter: 0, -891 or -879.
int32_t buildAisSentences(SentenceBuilder* builder, const DBSentenceRecord* record);
// Bytes as six-bit armour characters (at most `capacity`): the count, or -1398.
int32_t encodeSixBitArmour(const uint8_t* bytes, uint32_t bits, char* out, uint32_t capacity);

inline constexpr uint32_t kMaxSentenceRecords = 256;

struct N183Controller {
  uint32_t lastTick[kMaxSentenceRecords];
  uint32_t count;
  uint32_t cursor;
  bool force;  // every enabled record counts as due
  const DBSentenceRecord* inProgress;
  KeyIteration keys;
  SentenceBuilder* builder;
};

// One entry per sentence record (the first 256); record i is first due 10 x i ms from now.
void n183ControllerInit(N183Controller* controller, SentenceBuilder* builder);
// Examines at most one record: starts it when due or sends its next key combination. True when
// the step ended a pass over the records.
bool n183TransmitStep(N183Controller* controller);

}  // namespace Pelorvane
