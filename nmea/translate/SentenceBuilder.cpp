/*
 * Turns stored values into NMEA 0183 sentence text and decides when each sentence is sent.
 * n183TransmitStep picks a due record, collects the instances to send and calls buildSentences,
 * which writes the header and the fields and then joins them for the emit callback. Fields may be
 * written in any order, because the text buffer records where each position's characters lie and
 * joinSentence puts them in sequence. The builder carries the state of a group from one sentence
 * to the next, so startSentenceRecord has to run before the header and fields are written.
 */
#include "nmea/translate/SentenceBuilder.h"

#include <cstring>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/N183Units.h"

namespace Pelorvane {
namespace {

// Counts the digits left after trailing fraction zeros are dropped, without sign and point.
constexpr uint32_t kMaxDigits = 10;

bool formatterIs(const DBSentenceRecord* r, const char* name) {
  return r != nullptr && r->formatter == packFormatter(name);
}

// Characters beyond the capacity are dropped without an error.
void appendChars(char* out, uint32_t* at, uint32_t capacity, const char* chars, uint32_t n) {
  for (uint32_t i = 0; i < n && *at < capacity; ++i) out[(*at)++] = chars[i];
}

}  // namespace

// Counts the comma-separated positions, with the address as position 0, so that trailing empty
// fields still get their commas. A group needs at least 3 for address, total and number, and 4
// with a sequence id.
uint32_t sentencePositions(const SentenceBuilder* b, uint32_t blocks) {
  const DBSentenceRecord* r = b->record;
  const N183BlockShape block = n183BlockOf(b->view, b->record);
  uint32_t used = (r->flags & kSentenceMulti) != 0 ? 3 : 1;
  if ((r->flags & kSentenceSequenceId) != 0) used = 4;
  for (uint32_t i = 0; i < r->fieldCount; ++i) {
    const DBSentenceFieldRecord* f = sentenceFieldOf(b->view, r, i);
    if (f == nullptr) break;
    uint32_t end = f->position + n183FieldSpan(f->type) + 1;
    // A repeated field ends where its last copy does: position 4 with span 0 ends at 5, and with 3
    // blocks of size 4 at 5 + 2 * 4 = 13.
    if (i >= block.first && i < block.first + block.fields && blocks > 1) {
      end += (blocks - 1) * block.size;
    }
    // Makes room up to position unitsField + 1, so a units field of 5 asks for at least 7
    // positions.
    if (f->unitsField != kNoField && f->unitsField + 2u > end) end = f->unitsField + 2u;
    if (end > used) used = end;
  }
  return used < kSentencePositions ? used : kSentencePositions;
}

// ---------------------------------------------------------------- the sentence text

void sentenceTextBegin(N183SentenceText* s, uint32_t positions) {
  *s = N183SentenceText{};
  // Positions counted here but never written come out as empty fields.
  s->used = positions < kSentencePositions ? positions : kSentencePositions;
}

// Starts a position that may be filled once. Its text goes to the end of the shared buffer
// whatever the position number, and later appends extend it until another position is started.
int32_t sentenceTextWrite(N183SentenceText* s, uint32_t position, const char* chars, uint32_t n) {
  if (position >= kSentencePositions) {
    // Without this, an append after the failed write would add its characters to the field before.
    s->current = -1;
    return kErrFieldPosition;
  }
  N183SentenceText::Position& p = s->positions[position];
  if (p.written) return kErrFieldWritten;
  p.written = true;
  // Start and length are held in one byte each, so kSentenceChars must stay within 255.
  p.start = static_cast<uint8_t>(s->length);
  p.length = 0;
  s->current = static_cast<int32_t>(position);
  if (position + 1 > s->used) s->used = position + 1;
  return sentenceTextAppend(s, chars, n);
}

// Extends the position written last, which is the only one whose text ends at the end of the
// buffer. When the buffer is full, the characters that fitted are kept and the error tells the
// caller to give up the sentence.
int32_t sentenceTextAppend(N183SentenceText* s, const char* chars, uint32_t n) {
  if (s->current < 0) return kErrFieldPosition;
  int32_t result = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (s->length >= kSentenceChars) {
      result = kErrSentenceFull;
      break;
    }
    s->text[s->length++] = chars[i];
  }
  N183SentenceText::Position& p = s->positions[s->current];
  p.length = static_cast<uint8_t>(s->length - p.start);
  return result;
}

// ---------------------------------------------------------------- numbers

uint32_t formatNumber(int64_t mantissa, int8_t decimals, char* out, uint32_t capacity) {
  // Digits are collected in reverse, lowest first. For 12340 with 3 decimals they are 0,4,3,2,1;
  // one trailing zero is dropped and the point goes in before the digit at index 2, which gives
  // "12.34". 2000 with 3 decimals gives "2", without a point.
  char digits[24];
  uint32_t count = 0;
  const bool negative = mantissa < 0;
  // Negating in unsigned arithmetic also works for the smallest int64_t, which has no positive
  // counterpart.
  uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(mantissa) : static_cast<uint64_t>(mantissa);
  const uint32_t fraction = decimals > 0 ? static_cast<uint32_t>(decimals) : 0;
  // Negative decimals ask for a minimum width instead: -4 turns 7 into "0007".
  const uint32_t width = decimals < 0 ? static_cast<uint32_t>(-decimals) : 1;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && count < sizeof digits);
  while (count < fraction + 1 || count < width) digits[count++] = '0';
  // Trailing fraction zeros go, and the point with them when nothing is left.
  uint32_t dropped = 0;
  while (dropped < fraction && digits[dropped] == '0') ++dropped;
  const uint32_t kept = count - dropped;
  // A length of 0 stands for a number that cannot be shown; the callers report it as an empty
  // field. The text carries no terminator.
  if (kept > kMaxDigits) return 0;
  uint32_t at = 0;
  char text[32];
  if (negative) text[at++] = '-';
  for (uint32_t i = count; i-- > dropped;) {
    if (i + 1 == fraction && dropped < fraction) text[at++] = '.';
    text[at++] = digits[i];
  }
  if (at > capacity) return 0;
  std::memcpy(out, text, at);
  return at;
}

// ---------------------------------------------------------------- writers

int32_t writeField(SentenceBuilder* b, uint32_t position, const ReposValue_s* value,
                   int8_t decimals) {
  int64_t m;
  // An unusable value stops here before the position is touched, so it is joined as an empty
  // field. With 2 decimals 1.5 becomes 150, which is then written as "1.5".
  if (!valueAtExponent(value, static_cast<int8_t>(decimals > 0 ? -decimals : 0), &m)) {
    return kErrFieldEmpty;
  }
  char text[32];
  const uint32_t n = formatNumber(m, decimals, text, sizeof text);
  if (n == 0) return kErrFieldEmpty;
  return sentenceTextWrite(&b->sentence, position, text, n);
}

int32_t writeChar(SentenceBuilder* b, uint32_t position, char c) {
  return sentenceTextWrite(&b->sentence, position, &c, 1);
}

int32_t writeText(SentenceBuilder* b, uint32_t position, const char* text) {
  return sentenceTextWrite(&b->sentence, position, text, static_cast<uint32_t>(std::strlen(text)));
}

// Adds to the position written last and so needs a write before it. The width is a minimum: with
// width 2, 7 gives "07" and 123 stays whole.
int32_t writeDigits(SentenceBuilder* b, int64_t value, uint32_t width) {
  char text[24];
  const uint32_t n =
      formatNumber(value, static_cast<int8_t>(-static_cast<int32_t>(width)), text, sizeof text);
  if (n == 0) return kErrFieldEmpty;
  return sentenceTextAppend(&b->sentence, text, n);
}

// ---------------------------------------------------------------- a sentence

void sentenceBuilderInit(SentenceBuilder* b, ReposStore_s* store, const DBSentenceView* view,
                         FieldEventSink* sink, TranslateClock* clock) {
  *b = SentenceBuilder{};
  b->store = store;
  b->view = view;
  b->sink = sink;
  b->clock = clock;
  b->total = -1;
  b->sequenceId = -1;
  // 45 bytes are 360 bits, which fill 60 characters of 6 bits, so the two limits have to change
  // together.
  b->ais.bytesPerSentence = 45;
  b->ais.charsPerSentence = 60;
  b->ais.armouredAllowed = true;
}

// Resets the group state and works out how many sentences the record needs. The sequence id goes
// back to -1, so it can only be set after this call.
int32_t startSentenceRecord(SentenceBuilder* b, const DBSentenceRecord* record) {
  b->record = record;
  b->instancesSent = 0;
  b->number = 1;
  b->total = -1;
  b->sequenceId = -1;
  b->instances = 1;
  if (record == nullptr) return b->error = kErrGroupTotal;
  if ((record->flags & kSentenceTransmit) == 0) return b->error = kErrNotTransmitted;
  const bool hasBlock = record->firstBlockField != 255 && record->blockFields != 0;
  const bool multi = (record->flags & kSentenceMulti) != 0;
  if (multi && !hasBlock) return b->error = kErrNoBlock;
  if (hasBlock) {
    b->instances = record->maxBlocks;
    // A usable stored count replaces the record's block limit as the number of instances. It is
    // capped at 255 because instances are passed on as bytes.
    if (record->countItem != 0) {
      ReposValue_s count;
      int64_t n;
      reposRead(b->store, record->countItem, 0, 0, false, &count);
      if (valueAtExponent(&count, 0, &n) && n >= 0) {
        b->instances = n > 255 ? 255 : static_cast<uint32_t>(n);
      }
    }
  }
  if (multi) {
    const uint32_t perSentence = record->maxBlocks;
    // Rounds up: 9 instances at 4 a sentence are (9 + 3) / 4 = 3 sentences. No instances give 0,
    // and the record is then refused instead of sent empty.
    b->total =
        perSentence == 0 ? 0 : static_cast<int32_t>((b->instances + perSentence - 1) / perSentence);
    if (b->total == 0) return b->error = kErrMandatory;
  }
  return b->error = 0;
}

int32_t writeSentenceHeader(SentenceBuilder* b) {
  const DBSentenceRecord* r = b->record;
  if (r == nullptr) return kErrGroupTotal;
  char address[6];
  address[0] = (r->flags & kSentenceArmoured) != 0 ? '!' : '$';
  address[1] = r->transmitTalker[0];
  address[2] = r->transmitTalker[1];
  if (formatterIs(r, "GNS")) {
    ReposValue_s system;
    int64_t code;
    reposRead(b->store, RD_GNSSSystemType, 0, 0, false, &system);
    static constexpr const char* kTalkers[16] = {
        "GP",    "GL",    "GN",    "GP",    "GN",    nullptr, "GN",    nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "II"};
    // GNS takes its talker from the stored system type, so code 1 gives "GL". A code without an
    // entry leaves the talker of the record.
    if (valueAtExponent(&system, 0, &code) && code >= 0 && code < 16 && kTalkers[code]) {
      address[1] = kTalkers[code][0];
      address[2] = kTalkers[code][1];
    }
  }
  // The three letters of the formatter sit in its upper three bytes, the first one highest.
  for (int i = 0; i < 3; ++i) address[3 + i] = static_cast<char>(r->formatter >> (24 - 8 * i));
  int32_t result = sentenceTextWrite(&b->sentence, 0, address, 6);
  if (result != 0 || (r->flags & kSentenceMulti) == 0) return result;
  const ReposValue_s total{b->total, 0, 1, kStatusValid};
  const ReposValue_s number{b->number, 0, 1, kStatusValid};
  if ((result = writeField(b, 1, &total, 0)) != 0) return result;
  if ((result = writeField(b, 2, &number, 0)) != 0) return result;
  // The sequence id takes position 3 only when one is set; otherwise that position stays empty.
  if (b->sequenceId >= 0) {
    const ReposValue_s id{b->sequenceId, 0, 1, kStatusValid};
    result = writeField(b, 3, &id, 0);
  }
  return result;
}

// Writes the record's fields in table order and expands the repeated block where it begins. A
// sentence in which no counting field was filled is refused.
int32_t writeSentenceFields(SentenceBuilder* b) {
  const DBSentenceRecord* r = b->record;
  const bool bwc = formatterIs(r, "BWC");
  if (bwc || formatterIs(r, "BWR")) {
    ReposValue_s calculation;
    int64_t type;
    reposRead(b->store, RD_CalculationType, 0, 0, false, &calculation);
    // BWC goes out only for calculation type 0 and BWR only for 1, so at most one of the two is
    // sent; an unusable type stops both.
    if (!valueAtExponent(&calculation, 0, &type) || type != (bwc ? 0 : 1)) {
      return kErrSentenceFormat;
    }
  }
  const N183BlockShape block = n183BlockOf(b->view, b->record);
  uint32_t counted = 0;
  auto one = [&](const DBSentenceFieldRecord* f, uint32_t shift, uint8_t instance) -> int32_t {
    const int32_t result = writeRecordField(b, f, shift, instance);
    // A full text or a bad position spoils the sentence, not only the field.
    if (result == kErrSentenceFull || result == kErrFieldPosition || result == kErrFieldWritten) {
      return result;
    }
    // A missing mandatory field ends the sentence, while an optional one just leaves its position
    // empty.
    if (result != 0 && (f->flags & kFieldMandatory) != 0) return kErrMandatory;
    if (result == 0 && (f->flags & kFieldCounts) != 0) ++counted;
    return 0;
  };
  for (uint32_t i = 0; i < r->fieldCount; ++i) {
    const DBSentenceFieldRecord* f = sentenceFieldOf(b->view, r, i);
    if (f == nullptr) return kErrNoSuchRecord;
    if (i == block.first) {
      uint32_t k = 0;
      // Stops at the block limit or when the instances run out: 9 instances with a limit of 4 are
      // written as 4, 4 and 1 over three sentences.
      for (; k < r->maxBlocks && b->instancesSent + k < b->instances; ++k) {
        for (uint32_t j = 0; j < block.fields; ++j) {
          const DBSentenceFieldRecord* g = sentenceFieldOf(b->view, r, block.first + j);
          // The shift restarts at 0 in each sentence while the instance runs on, so the second
          // sentence of that example begins with instance 4.
          const int32_t result = one(g, k * block.size, static_cast<uint8_t>(b->instancesSent + k));
          if (result != 0) return result;
        }
      }
      b->instancesSent += k;
      // Together with the loop's own step this lands on the first field after the block.
      i += block.fields - 1;
      continue;
    }
    const int32_t result = one(f, 0, b->currentInstance);
    if (result != 0) return result;
  }
  return counted == 0 ? kErrSentenceFormat : 0;
}

// Joins the positions in numeric order, with a comma before each but the first. Neither a checksum
// nor a line end is added.
int32_t joinSentence(SentenceBuilder* b) {
  const N183SentenceText& s = b->sentence;
  N183Output& out = b->output;
  uint32_t at = 0;
  for (uint32_t p = 0; p < s.used; ++p) {
    if (p > 0) appendChars(out.text, &at, kOutputChars, ",", 1);
    const N183SentenceText::Position& field = s.positions[p];
    if (field.written) appendChars(out.text, &at, kOutputChars, s.text + field.start, field.length);
  }
  out.length = at;
  out.tick = clockNowOrTickMs(b->clock);
  // The output is overwritten by the next sentence, so a receiver that keeps the text has to copy
  // it during the call.
  if (b->emit != nullptr) b->emit(b->emitContext, &out);
  return 0;
}

// Builds one sentence, or all sentences of a group. An error stops the group, but the sentences
// before it have already been emitted.
int32_t buildSentences(SentenceBuilder* b, const DBSentenceRecord* record) {
  int32_t result = startSentenceRecord(b, record);
  if (result != 0) return result;
  const uint32_t sentences = b->total < 0 ? 1 : static_cast<uint32_t>(b->total);
  const uint32_t perSentence = record->maxBlocks;
  for (uint32_t n = 1; n <= sentences && result == 0; ++n) {
    b->number = static_cast<int32_t>(n);
    const uint32_t left = b->instances > b->instancesSent ? b->instances - b->instancesSent : 0;
    // The last sentence of a group is sized for the blocks still left, so it carries no commas for
    // blocks it does not have.
    sentenceTextBegin(&b->sentence, sentencePositions(b, left < perSentence ? left : perSentence));
    result = writeSentenceHeader(b);
    if (result == 0) result = writeSentenceFields(b);
    if (result == 0) result = joinSentence(b);
  }
  return b->error = result;
}

// ---------------------------------------------------------------- the transmitter

void n183ControllerInit(N183Controller* c, SentenceBuilder* builder) {
  *c = N183Controller{};
  c->builder = builder;
  const DBSentenceView* view = builder->view;
  if (view == nullptr || view->records == nullptr) return;
  const uint32_t now = clockNowOrTickMs(builder->clock);
  // Record 5 thus becomes due 50 ms after this call. The difference is taken in unsigned
  // arithmetic, so a last tick that lies before 0 does no harm.
  for (uint32_t i = 0; i < view->recordCount && i < kMaxSentenceRecords; ++i) {
    // Due when now - last reaches the period: the first pass is staggered by 10 ms a record.
    c->lastTick[i] = now + 10 * i - view->records[i].period;
    ++c->count;
  }
}

namespace {

// The pairs of the stored values a record's fields read, outside its repeated block.
void prepareKeys(N183Controller* c, const DBSentenceRecord* record) {
  SentenceBuilder* b = c->builder;
  KeyIteration* it = &c->keys;
  keyIterationClear(it);
  const uint32_t blockFirst = record->firstBlockField;
  // Without a block the end is 0 and no field is skipped. Block fields are left out because their
  // instances are counted by the builder itself.
  const uint32_t blockEnd = blockFirst == 255 ? 0 : blockFirst + record->blockFields;
  for (uint32_t i = 0; i < record->fieldCount; ++i) {
    if (i >= blockFirst && i < blockEnd) continue;
    const DBSentenceFieldRecord* f = sentenceFieldOf(b->view, record, i);
    if (f == nullptr || f->item == kNoField || f->item == 0 || f->item >= kReposStoredPositions) {
      continue;
    }
    const N183UnitLetter* entry = unitChainEntry(f->chainStart);
    if (entry == nullptr || entry->key == kNoKey) {
      // A field whose units entry names no key is collected under 255 instead.
      keyIterationCollect(it, b->store, f->item, 255);
      continue;
    }
    // The step limit ends the walk even if the chain entries lead back to each other.
    for (uint32_t steps = 0; entry != nullptr && steps < kUnitChainLength; ++steps) {
      if (entry->key != kNoKey) keyIterationCollect(it, b->store, f->item, entry->key);
      if ((f->flags & kFieldChainContinues) == 0 || entry->next == 0) break;
      entry = unitChainEntry(entry->next);
    }
  }
  keyIterationStart(it);
  if (formatterIs(record, "RPM") && it->entryCount != 0) {
    // RPM takes its number of messages from the first collected entry alone: three pairs there
    // give three, and none still gives one.
    it->messageCount = it->entries[0].pairCount > 0 ? it->entries[0].pairCount : 1;
  }
}

bool transmitsPeriodically(const DBSentenceRecord* r) {
  return (r->flags & kSentenceTransmit) != 0 &&
         (r->flags & (kSentenceStream | kSentenceArmoured)) == 0;
}

}  // namespace

// Does one step and sends for at most one instance, so a caller has to keep calling it. A record
// stays in progress over several steps while it has instances left.
bool n183TransmitStep(N183Controller* c) {
  SentenceBuilder* b = c->builder;
  const DBSentenceView* view = b->view;
  if (view == nullptr || view->records == nullptr) return false;
  if (c->inProgress == nullptr && c->cursor < c->count) {
    const DBSentenceRecord* record = &view->records[c->cursor];
    const uint32_t now = clockNowOrTickMs(b->clock);
    if (transmitsPeriodically(record) &&
        (c->force || now - c->lastTick[c->cursor] >= record->period)) {
      // The period is measured from the start of a record, so the time spent on its instances does
      // not delay the next round.
      c->lastTick[c->cursor] = now;
      prepareKeys(c, record);
      c->inProgress = record;
    }
  }
  const bool send = c->inProgress != nullptr && !keyIterationDone(&c->keys);
  if (send) {
    // The keys and the instance have to be in place before the build, which reads them for the
    // fields outside the block.
    b->keys = &c->keys;
    b->currentInstance = keyIterationInstance(&c->keys);
    // The result stays in the builder's error field. The step is ended in the same way after a
    // failure, since endTransmitStep is told only that a send took place.
    buildSentences(b, c->inProgress);
  }
  return endTransmitStep(&c->keys, send, &c->inProgress, &c->cursor, c->count);
}

}  // namespace Pelorvane
