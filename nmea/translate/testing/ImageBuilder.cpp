/*
 * Builds small configuration images in memory for tests, one builder for PGN records and one for
 * sentence records. Calls on a builder append to a pending list, with fields either spelled out by
 * the test or derived from the NMEA tables by the linked variants. view() then sorts that list and
 * flattens it into a record array and one shared field array, and returns pointers into them.
 * Those pointers hold until view() is called again on the same builder or the builder goes away.
 */
#include "nmea/translate/testing/ImageBuilder.h"

#include <algorithm>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/translate/N183Units.h"

namespace Pelorvane::testing {
namespace {

// Packs the descriptor as dictionary index from bit 6 up, kind in bits 3 to 5 and the three flags
// in bits 2 to 0. Index 5, kind 1 and a range check alone give 320 + 8 + 4 = 332. The 16-bit
// result leaves ten bits for the index, so it must stay below 1024. What item means depends on the
// kind: a data type for data fields, a value set for key fields, 0 for instance fields.
DBPgnFieldRecord makeField(uint8_t kind, uint8_t number, uint16_t bitOffset, uint16_t bitWidth,
                           uint32_t dictionaryIndex, uint8_t item, FieldFlags flags) {
  DBPgnFieldRecord f{};
  f.descriptor =
      static_cast<uint16_t>(dictionaryIndex << 6 | kind << 3 | (flags.rangeCheck ? 4 : 0) |
                            (flags.counts ? 2 : 0) | (flags.mandatory ? 1 : 0));
  f.bitOffset = bitOffset;
  f.bitWidth = bitWidth;
  f.fieldNumber = number;
  f.item = item;
  return f;
}

const PgnFieldEntry* entryField(uint32_t pgn, uint8_t number) {
  return findPgnField(findPgnEntry(pgn), number);
}

// The pending records sorted by their key, each pointing at its fields laid out in that order.
template <class View, class Pending, class Record, class Field, class Key>
View flattenRecords(const std::vector<Pending>& pending, std::vector<Record>& records,
                    std::vector<Field>& fields, Key key) {
  // Sorting a copy keeps the pending list in the order of the calls, so more can be added and the
  // view taken again.
  std::vector<Pending> sorted = pending;
  // The stable sort keeps records with equal keys in the order they were added.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Pending& a, const Pending& b) {
    return key(a.record) < key(b.record);
  });
  records.clear();
  fields.clear();
  for (Pending& p : sorted) {
    // Taken before this record's fields are appended, so it is the index of its first one: records
    // with 3, 2 and 4 fields get 0, 3 and 5. The index is 16 bits wide, which limits the whole
    // image to that many fields.
    p.record.firstField = static_cast<uint16_t>(fields.size());
    records.push_back(p.record);
    fields.insert(fields.end(), p.fields.begin(), p.fields.end());
  }
  return View{records.data(), static_cast<uint32_t>(records.size()), fields.data(),
              static_cast<uint32_t>(fields.size())};
}

}  // namespace

DBPgnFieldRecord dataField(uint8_t number, uint16_t bitOffset, uint16_t bitWidth,
                           uint32_t dictionaryIndex, uint8_t dataType, FieldFlags flags) {
  return makeField(kPgnFieldData, number, bitOffset, bitWidth, dictionaryIndex, dataType, flags);
}

DBPgnFieldRecord keyField(uint8_t number, uint16_t bitOffset, uint16_t bitWidth,
                          uint32_t dictionaryIndex, uint8_t valueSet, bool rangeCheck) {
  return makeField(kPgnFieldKey, number, bitOffset, bitWidth, dictionaryIndex, valueSet,
                   FieldFlags{rangeCheck, false, false});
}

DBPgnFieldRecord instanceField(uint8_t number, uint16_t bitOffset, uint16_t bitWidth,
                               uint32_t dictionaryIndex, bool rangeCheck) {
  return makeField(kPgnFieldInstance, number, bitOffset, bitWidth, dictionaryIndex, 0,
                   FieldFlags{rangeCheck, false, false});
}

// Takes position, width and dictionary index from the PGN table, so the PGN must be listed there
// with this field number.
DBPgnFieldRecord dictionaryField(uint32_t pgn, uint8_t number, uint8_t dataType, FieldFlags flags) {
  const PgnFieldEntry* f = entryField(pgn, number);
  return dataField(number, f->bitOffset, f->bits, f->dictionaryIndex, dataType, flags);
}

PgnImageBuilder& PgnImageBuilder::pgn(uint32_t pgn, uint8_t flags, uint16_t period,
                                      std::initializer_list<DBPgnFieldRecord> fields,
                                      Repetition repetition, uint8_t length) {
  add(pgn, flags, period, std::vector<DBPgnFieldRecord>(fields), repetition, length);
  return *this;
}

void PgnImageBuilder::add(uint32_t pgn, uint8_t flags, uint16_t period,
                          std::vector<DBPgnFieldRecord> fields, Repetition repetition,
                          uint8_t length) {
  Pending p{};
  p.record.pgn = pgn;
  p.record.fieldCount = static_cast<uint8_t>(fields.size());
  // A length of 0 asks for the one in the PGN table, so the PGN must then be listed there. With an
  // explicit length no lookup is made and an unlisted PGN works too.
  p.record.length = length != 0 ? length : static_cast<uint8_t>(findPgnEntry(pgn)->length);
  p.record.firstRepeating = repetition.firstRepeating;
  p.record.repeatingFields = repetition.repeatingFields;
  p.record.repetitionBits = repetition.repetitionBits;
  p.record.countItem = repetition.countItem;
  p.record.flags = flags;
  p.record.period = period;
  p.fields = std::move(fields);
  pending_.push_back(std::move(p));
}

// Derives a record from the PGN table and the repository links. A linked field brings in the key
// and instance fields its link names, then itself as data. The PGN must be in the table, as the
// entry is read straight away.
PgnImageBuilder& PgnImageBuilder::linkedPgn(uint32_t pgn, uint8_t flags, uint16_t period) {
  const PgnEntry* entry = findPgnEntry(pgn);
  std::vector<DBPgnFieldRecord> fields;
  std::vector<uint8_t> present;
  // Several links may name the same key or instance field, so a field already present is skipped
  // and keeps the role it was given first.
  auto addField = [&](const PgnFieldEntry* f, uint8_t kind, uint8_t item, FieldFlags ff) {
    if (f == nullptr || std::find(present.begin(), present.end(), f->number) != present.end()) {
      return;
    }
    present.push_back(static_cast<uint8_t>(f->number));
    fields.push_back(makeField(kind, static_cast<uint8_t>(f->number), f->bitOffset, f->bits,
                               f->dictionaryIndex, item, ff));
  };
  for (uint32_t i = 0; i < entry->fieldCount; ++i) {
    const PgnFieldEntry* f = &entry->fields[i];
    const FieldRepositoryLinkEntry* link = findFieldRepositoryLink(pgn, f->number);
    if (link == nullptr) {
      // Kept without a link: fields of a repeating group (they size each repetition) and the
      // zero-is-no-data bit fields and signed numbers.
      const DataDictionaryEntry* dd = getDictionaryEntry(f->dictionaryIndex);
      const uint32_t kind = dd != nullptr ? kN2kDataTypes[dd->dataType].kind : 0;
      if (isRepeatingField(pgn, f->number) || kind == 2 || kind == 4) {
        addField(f, kPgnFieldData, 0, FieldFlags{false, false, false});
      }
      continue;
    }
    const ReposDataTypeEntry* row = getRepositoryDataType(link->repositoryDataType);
    // In a link, 255 means no such field. Otherwise slot 0 holds the number of the key field and
    // slot 1, below, that of the instance field. The key's value set comes from the data type of
    // the linked field, not from the key field itself.
    if (link->linkData[0] != 255) {
      addField(findPgnField(entry, link->linkData[0]), kPgnFieldKey,
               static_cast<uint8_t>(row->valueSet), FieldFlags{false, false, false});
    }
    if (link->linkData[1] != 255) {
      addField(findPgnField(entry, link->linkData[1]), kPgnFieldInstance, 0,
               FieldFlags{false, false, false});
    }
    addField(f, kPgnFieldData, static_cast<uint8_t>(link->repositoryDataType),
             FieldFlags{link->reservedCheck != 0, link->flag2 != 0, link->flag1 != 0});
  }
  // Key and instance fields are pushed ahead of the data field that names them: if field 1 has
  // field 3 as its key, the list starts 3, 1. Sorting has to come before the scan below, which
  // stores an index into this list.
  std::sort(fields.begin(), fields.end(), [](const DBPgnFieldRecord& a, const DBPgnFieldRecord& b) {
    return a.fieldNumber < b.fieldNumber;
  });
  Repetition repetition;
  const PgnFieldEntry* first = nullptr;
  const uint32_t bits = getRepeatingFieldGroup(pgn, &first);
  if (bits != 0 && first != nullptr) {
    for (uint32_t i = 0; i < fields.size(); ++i) {
      // Finds where the repeating group starts among the kept fields and how many belong to it;
      // 255 means none found yet. With fields 1, 2, 5 and 6 kept and 5 and 6 repeating, the first
      // is index 2, not field number 5, and the count rises by two.
      if (!isRepeatingField(pgn, fields[i].fieldNumber)) continue;
      if (repetition.firstRepeating == 255) {
        repetition.firstRepeating = static_cast<uint8_t>(i);
        const ReposDataTypeEntry* row = getRepositoryDataType(fields[i].item);
        repetition.countItem = row != nullptr ? row->countType : 0;
      }
      ++repetition.repeatingFields;
    }
    // The group's width is recorded only if at least one of its fields was kept.
    if (repetition.firstRepeating != 255) repetition.repetitionBits = static_cast<uint8_t>(bits);
  }
  add(pgn, flags, period, std::move(fields), repetition, 0);
  return *this;
}

DBPgnView PgnImageBuilder::view() {
  return flattenRecords<DBPgnView>(pending_, records_, fields_,
                                   [](const DBPgnRecord& r) { return r.pgn; });
}

}  // namespace Pelorvane::testing

namespace Pelorvane::testing {

// Starts a new sentence; the field and block calls that follow apply to it until the next one. The
// talker needs at least two characters and serves for both receiving and transmitting.
SentenceImageBuilder& SentenceImageBuilder::sentence(const char* formatter, uint8_t flags,
                                                     uint16_t period, uint8_t priority,
                                                     const char* talker) {
  Pending p{};
  p.record.formatter = packFormatter(formatter);
  p.record.talker[0] = p.record.transmitTalker[0] = talker[0];
  p.record.talker[1] = p.record.transmitTalker[1] = talker[1];
  p.record.flags = flags;
  // 255 marks a sentence without a repeating block, until block() sets one.
  p.record.firstBlockField = 255;
  p.record.source = priority;
  p.record.period = period;
  pending_.push_back(std::move(p));
  return *this;
}

SentenceImageBuilder& SentenceImageBuilder::field(uint8_t position, uint8_t type, uint8_t item,
                                                  N183FieldOptions o) {
  // Works on the sentence added last, so one must have been started; back() on an empty list is
  // undefined.
  Pending& p = pending_.back();
  p.fields.push_back(DBSentenceFieldRecord{position, type, o.chain, o.units, item, o.decimals,
                                           o.validity, o.flags});
  p.record.fieldCount = static_cast<uint8_t>(p.fields.size());
  return *this;
}

// The first argument is an index into the sentence's field list, not a position in the sentence.
// The DSE sentence below lists positions 3, 4 and 5 and passes 1 and 2, so positions 4 and 5
// repeat, here up to four times.
SentenceImageBuilder& SentenceImageBuilder::block(uint8_t first, uint8_t fields, uint8_t maxBlocks,
                                                  uint8_t countItem, uint8_t countRule) {
  DBSentenceRecord& r = pending_.back().record;
  r.firstBlockField = first;
  r.blockFields = fields;
  r.maxBlocks = maxBlocks;
  r.countItem = countItem;
  r.countRule = countRule;
  return *this;
}

// Derives a sentence from the NMEA 0183 tables, which must contain the formatter. The flags passed
// in are combined with those worked out from the table row.
SentenceImageBuilder& SentenceImageBuilder::linkedSentence(const char* formatter, uint8_t flags,
                                                           uint16_t period, uint8_t priority) {
  const N183SentenceEntry* row = findN183Sentence(formatter);
  const char talker[3] = {row->talker[0], row->talker[1], 0};
  // One bit for each counter found at its expected position. Total and number together make 3 and
  // give 0x01; with a message ID as well the bits make 7 and give 0x03. A total without a number,
  // or the reverse, leaves the sentence single.
  uint8_t counters = 0;
  for (uint32_t i = 0; i < row->fieldDefCount; ++i) {
    const N183FieldDefEntry& d = row->defs[i];
    if (d.dataType == DT0183_SentTotal && d.position == 0) counters |= 1;
    if (d.dataType == DT0183_SentNum && d.position == 1) counters |= 2;
    if (d.dataType == DT0183_SeqMessageID && d.position == 2) counters |= 4;
  }
  uint8_t multi = (counters & 3) == 3 ? 0x01 : 0;
  if (multi != 0 && (counters & 4) != 0) multi |= 0x02;
  const uint8_t armoured = row->start == '!' ? 0x04 : 0;
  const uint8_t stream = (row->flags & 1) != 0 ? 0x20 : 0;
  sentence(formatter, static_cast<uint8_t>(flags | multi | armoured | stream), period, priority,
           talker);
  for (uint32_t i = 0; i < row->fieldDefCount; ++i) {
    const N183FieldDefEntry& d = row->defs[i];
    // These types stay in the image without a repository type, and get 255 as their item further
    // down. Other fields without one are dropped.
    const bool carried = d.dataType == DT0183_Enc_ITURM1371 || d.dataType == DT0183_Enc_FillBits ||
                         d.dataType == DT0183_AISChannel || d.dataType == DT0183_EngineInstance;
    if (d.reposType == 0 && !carried) continue;
    N183FieldOptions o;
    o.chain = static_cast<uint8_t>(d.unitKind);
    // Negative table values mean not given: 255 then stands for no unit field, and the decimals
    // fall back to 1.
    o.units = d.unitField >= 0 ? static_cast<uint8_t>(d.unitField) : 255;
    o.decimals = d.scale >= 0 ? d.scale : 1;
    // The fields whose received letter may name any unit along the chain.
    for (uint32_t alternative : {RD_BearingToDestWpt, RD_BearingOriginToDestWpt, RD_HeadingToSteer,
                                 RD_WindDirection, RD_WindSpeed, RD_GNSS_DiffRefStationID}) {
      // The range test must come first, as it guards the index into the chain. A unit with no
      // successor has no alternative to offer, so the bit stays clear. This 0x20 belongs to the
      // field's flags and is separate from the 0x20 in the record's flags.
      if (d.reposType == alternative && d.unitKind < kUnitChainLength &&
          kUnitLetterChain[d.unitKind].next != 0) {
        o.flags |= 0x20;
      }
    }
    // Called before the field is added, when the list's size is the index that field is about to
    // get. The loop counter would not do, since dropped fields take no place in the list.
    if (d.groupSize != 0) {
      block(static_cast<uint8_t>(pending_.back().fields.size()), d.groupSize, d.groupRepeats,
            d.countType);
    }
    field(static_cast<uint8_t>(d.position), static_cast<uint8_t>(d.dataType),
          static_cast<uint8_t>(d.reposType == 0 ? 255 : d.reposType), o);
  }
  return *this;
}

void addDscSentences(SentenceImageBuilder& image, uint8_t direction) {
  using enum N183DataType_e;
  // Sets the same record bit that linkedSentence derives for stream sentences.
  const uint8_t stream = direction | 0x20;
  image.sentence("DSC", stream, 1000, 10, "CD")
      .field(0, DT0183_DSC_Symbol, RD_DSC_FormatSymbol)
      .field(1, DT0183_DSC_MessageAddress, RD_DSC_MessageAddress)
      .field(2, DT0183_DSC_Symbol, RD_DSC_CategorySymbol)
      .field(3, DT0183_DSC_Symbol, RD_DSC_NatureOfDistressOrFirstTelecommand)
      .field(4, DT0183_DSC_Symbol, RD_DSC_CommunicationTypeOrSecondTelecommand)
      .field(5, DT0183_DSC_PositionOrChannelFrequency, RD_DSC_PositionOrChannelFrequency)
      .field(6, DT0183_DSC_TimeOrTelephoneNumber, RD_DSC_TimeOrTelephoneNumber)
      .field(7, DT0183_DSC_MessageAddress, RD_DSC_MMSIOfShipInDistress)
      .field(8, DT0183_DSC_Symbol, RD_DSC_NatureOfDistress)
      .field(9, DT0183_DSC_Acknowledgement, RD_DSC_EosSymbol)
      .field(10, DT0183_DSC_ExpansionIndicator, RD_DSC_ExpansionEnabled);
  // Adds 0x01, the bit linkedSentence uses for a total and a number in positions 0 and 1.
  // Positions 0 to 2 get no field records here.
  image.sentence("DSE", stream | 0x01, 1000, 10, "CD")
      .field(3, DT0183_DSC_MessageAddress, RD_DSC_MessageAddress)
      .field(4, DT0183_DSE_ExpansionSymbol, RD_DSC_ExpansionFieldSymbol)
      .field(5, DT0183_DSE_ExpansionData, RD_DSC_ExpansionFieldData)
      .block(1, 2, 4, 0);
}

// Sorted by the packed formatter value, whatever the order of the calls.
DBSentenceView SentenceImageBuilder::view() {
  return flattenRecords<DBSentenceView>(pending_, records_, fields_,
                                        [](const DBSentenceRecord& r) { return r.formatter; });
}

}  // namespace Pelorvane::testing
