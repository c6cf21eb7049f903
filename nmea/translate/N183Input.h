// The NMEA 0183 input of the translation engine: one sentence as text, parsed, found among the
// configuration image's sentence records and decoded field by field into repository values.
// Ordinary sentences go to the NMEA 0183 store, from which the PGN transmitter builds its
// messages; stream sentences (GST, DSC with its DSE, the proprietary "$PTBQ") and armoured AIS
// sentences become events on the field-event channel that the PGN builder turns into PGNs at
// once. Sentences of a multi-sentence group collect their array values in the store's staging
// bank until the group is complete. Fixed buffers, no allocation, no locks: the engine's thread
// only; every result is 0 or a negative code and bad fields travel as value statuses.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"
#include "foundation/ReposValue.h"
#include "nmea/nmea2000/SixBitDecoder.h"
#include "nmea/translate/DBRecordView.h"
#include "nmea/translate/EngineCodes.h"
#include "nmea/translate/FieldEventSink.h"
#include "nmea/translate/ReposStore.h"

namespace Pelorvane {

inline constexpr uint32_t kN183TextLimit = 128;  // characters, with room for the end
inline constexpr uint32_t kHeldDscSize = 82;
inline constexpr uint32_t kMaxSplitFields = 25;
inline constexpr uint32_t kAisPayloadBytes = 140;
inline constexpr uint32_t kAisCollectedValues = 6;
inline constexpr uint32_t kN183OptionProprietary = 1;  // decode "$PTBQ"
// The trace channel of what the input refuses.
inline constexpr const char* kTranslateTrace = "Translate";

// Sentence record flags.
inline constexpr uint8_t kSentenceTransmit = 0x80;
inline constexpr uint8_t kSentenceReceive = 0x40;
inline constexpr uint8_t kSentenceStream = 0x20;
inline constexpr uint8_t kSentenceArmoured = 0x04;
inline constexpr uint8_t kSentenceSequenceId = 0x02;
inline constexpr uint8_t kSentenceMulti = 0x01;
// Sentence field record flags.
inline constexpr uint8_t kFieldValidityMask = 0x07;
inline constexpr uint8_t kFieldChainContinues = 0x20;
inline constexpr uint8_t kFieldCounts = 0x40;
inline constexpr uint8_t kFieldMandatory = 0x80;
inline constexpr uint8_t kNoField = 255;

// The engine's text record of one sentence.
struct N183Text {
  uint32_t timeStamp;
  uint64_t length;
  uint64_t capacity;
  const char* text;
};

// The parse of one sentence: field 0 is the address, data field i is field i + 1.
struct N183Sentence {
  char start;
  char talker[2];     // 'P' and 0 for a proprietary sentence
  char formatter[8];  // up to 7 characters
  const char* text;
  uint8_t fieldStart[kMaxSplitFields];
  uint8_t fieldLength[kMaxSplitFields];
  uint8_t fieldCount;
  uint8_t firstDataField;
  const DBSentenceRecord* record;
};

struct N183GroupSlot {
  const DBSentenceRecord* record;  // null: free
  int32_t total;
  int32_t expected;
  int32_t sequenceId;
  bool completed;
  uint32_t startOrder;
  uint32_t instances;  // block instances written by the group's sentences so far
};

// The multi-sentence groups being collected: two slots, taken in turn.
struct N183GroupTracker {
  N183GroupSlot slots[2];
  uint8_t lastUsed;
  uint32_t starts;
};

struct N183KeyList {
  struct Pair {
    uint32_t valueSet;
    uint8_t key;
  } pairs[4];
  uint8_t count;
};

struct AisCollectedValue {
  uint32_t dataType;
  ReposValue_s value;
};

// Groups of armoured sentences being assembled at once: a few per channel, the oldest pushed out.
inline constexpr uint32_t kAisAssemblies = 8;
inline constexpr uint32_t kAisAssembliesPerChannel = 4;

// A radio message being assembled from the armoured sentences of one group. Parts join only a
// group of the same talker, sentence, channel and sequential id.
struct AisAssembly {
  uint32_t formatter;  // packed; 0: the slot is free
  char talker[2];
  char channel;        // 0: none
  int32_t sequenceId;  // -1: none
  int32_t total;
  int32_t expected;  // number of the next part
  uint32_t startOrder;
  SixBitDecoder_s decoder;
  PeloBuf_s output;  // over payload
  uint8_t payload[kAisPayloadBytes];
  uint32_t payloadBits;
  bool abmBbm;
  int32_t messageId;  // from an ABM/BBM sentence; -1 from the payload
  uint8_t collectedCount;
  AisCollectedValue collected[kAisCollectedValues];
};

// What the AIS input dropped, by cause; each drop is also traced.
struct AisDropCounts {
  uint32_t cut;            // shorter than the fixed part of their message type
  uint32_t malformed;      // counters, fill bits, armour or a part number that cannot be
  uint32_t notTranslated;  // message types without a layout
  uint32_t groupsLost;     // groups pushed out, replaced or broken off before their last part
  uint32_t strayParts;     // later parts of a group that is not being assembled
};

struct AisInputState {
  AisAssembly groups[kAisAssemblies];
  AisAssembly single;  // a one-sentence message, decoded at once
  uint32_t starts;
  AisDropCounts dropped;
};

struct DscExpansion {
  uint8_t specifier;  // 100..127 of the last expansion symbol
  bool extraPosition;
  int32_t extraLatitude;  // 4 digits below the minutes of the DSC's position
  int32_t extraLongitude;
};

struct N183InputContext {
  ReposStore_s* store;  // the NMEA 0183 store (side 1)
  const DBSentenceView* view;
  N183GroupTracker groups;
  N183GroupSlot* group;    // the slot of the sentence being decoded, or null
  uint32_t instanceCount;  // block instances of the current group, this sentence's included
  AisInputState ais;
  FieldEventSink* sink;
  uint8_t priority;  // the current record's priority byte
  char text[kN183TextLimit];
  N183Text held;  // a DSC waiting for its DSE
  char heldBuffer[kHeldDscSize];
  bool dse;
  DscExpansion expansion;
  uint32_t options;  // kN183OptionProprietary
  // Sentences refused for a checksum that is not their own.
  uint32_t badChecksums;
  // Of the sentence being decoded.
  N183KeyList keys;
  uint8_t instance;
  int32_t category;      // RD_DSC_CategorySymbol, -1 none
  int64_t quality;       // RD_GNSSQualityMethod decoded, -1 none
  int32_t systemTalker;  // RD_GNSSSystemType from the talker is due; -1 none
  bool dscFollowsDse;    // the DSC being decoded continues its DSE's stream
};

void n183InputInit(N183InputContext* ctx, ReposStore_s* store, const DBSentenceView* view,
                   FieldEventSink* sink);

// One received sentence with the DSC/DSE pairing: 0, or -894 for a null text, a length of 128 or
// more, or a DSC too long to hold; -886 (counted and traced, nothing of it used) for a "*" not
// followed by the text's own checksum. A text without "*" is taken as it is.
int32_t translateN183Input(N183InputContext* ctx, const N183Text* text);
// Parses and dispatches one sentence; what it cannot use is ignored.
void translateN183Sentence(N183InputContext* ctx, const N183Text* text);
// The parse of a text of fewer than 128 characters; false when the start is not '$' or '!'.
bool parseN183Sentence(const char* text, uint32_t length, N183Sentence* out);
// Whether a parsed sentence's formatter is exactly this one.
bool n183FormatterIs(const N183Sentence* s, const char* name);
// Data field i (from 0) of a parsed sentence; empty when absent.
const char* sentenceField(const N183Sentence* s, uint32_t i, uint32_t* length);

// A decimal number (optional sign, digits, one point): 0; -893 when empty; -890 with status 6
// for another character; status 9 (Overflow Error), not a wrapped value, when it has more
// digits than a mantissa holds.
int32_t parseN183Number(const char* t, uint32_t n, ReposValue_s* v);
// `count` characters as a decimal number; false when one is not a digit.
bool n183Digits(const char* t, uint32_t count, int32_t* out);

// One field by its type, units and validity, in the scale of its repository data type: 0 or a
// code; the value's status says what became of it.
int32_t decodeN183Field(N183InputContext* ctx, const N183Sentence* s,
                        const DBSentenceFieldRecord* field, ReposValue_s* out);

// Sentence fields a field of this type covers (a latitude and its hemisphere letter: 2). Texts
// cover one.
uint32_t n183FieldSpan(uint8_t type);

// Where a record's repeated block lies in a sentence and how often it repeats there.
struct N183BlockShape {
  uint32_t first;   // field record index of the block's first field; the field count when none
  uint32_t fields;  // field records per block
  uint32_t size;    // sentence positions per block
  uint32_t repeats;
};
N183BlockShape n183BlockShape(const N183InputContext* ctx, const N183Sentence* s);
// The block of a record without a sentence: repeats 0.
N183BlockShape n183BlockOf(const DBSentenceView* view, const DBSentenceRecord* record);
// A field record moved by whole blocks: its own position and the positions it refers to.
DBSentenceFieldRecord shiftedField(const DBSentenceFieldRecord& f, uint32_t by);

// The group a sentence of a multi-sentence record belongs to: 0 with ctx->group set, or -885,
// -884, -891. *number receives the sentence number.
int32_t trackN183Group(N183InputContext* ctx, const N183Sentence* s, int32_t* number);
// After a sentence of the group was decoded: releases the slot when it was the last.
void finishN183Group(N183InputContext* ctx, int32_t number);

// Stream sentences (GST, DSC, DSE) into events for the PGN builder: 0 or a field's code.
int32_t decodeStreamSentence(N183InputContext* ctx, const N183Sentence* s);
int32_t decodeStreamField(N183InputContext* ctx, const N183Sentence* s,
                          const DBSentenceFieldRecord* field);
// "$PTBQ" into proprietary-field events.
void decodeProprietarySentence(N183InputContext* ctx, const N183Sentence* s);

// A total, number or sequential id of a multi-sentence group (data field i): up to two digits with
// an optional '-'; empty or unreadable is kN183NoNumber.
inline constexpr int32_t kN183NoNumber = -100;
int32_t n183GroupNumber(const N183Sentence* s, uint32_t i);

// Armoured AIS sentences (VDM, VDO, ABM, BBM): assembled per group and decoded into events.
void translateAisSentence(N183InputContext* ctx, const N183Sentence* s);
// A whole payload of `bits` bits into events on the sink (slot 1); a payload shorter than its
// message's fixed part, or of a message without layout, is counted and dropped.
void decodeAisPayload(N183InputContext* ctx, const uint8_t* payload, uint32_t bits);
// Six-bit armour into the assembly's payload buffer: 0, -2, or -1398 when it does not fit.
int32_t decodeSixBitArmour(AisAssembly* ais, const char* chars, uint32_t count);

}  // namespace Pelorvane
