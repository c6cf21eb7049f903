// Arbitrary bytes as a configuration image read from a device or a file: the record walkers, the
// views the translation engine reads, the image access and the three lists' applyImage. Every
// record handed out lies inside the bytes; nothing crashes or reads outside them.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "configdb/DBAccess.h"
#include "configdb/DBAnlg.h"
#include "configdb/DBEl_AnlgIns.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBN183Sentences.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/DBRecordWalkers.h"
#include "foundation/AppFolders.h"

namespace {

using Pelorvane::Fuzz::require;

namespace fs = std::filesystem;
using namespace Pelorvane;

// Members are built top to bottom: home points XDG_DATA_HOME at its folder before any list is
// constructed, and excluded exists before pgns is given it. Keep that order.
struct Lists {
  Fuzz::TempDataHome home;
  std::set<uint32_t> excluded;
  DBN183Sentences sentences{0, "N183s", nullptr};
  DBElementN2KPGNs pgns{0, "N2Ks", nullptr, excluded};
  DBEl_AnlgIns analogue{0, "AnlgIns", nullptr};
};

// The lists may still hold what earlier inputs put into them, so a failure in applyImage can need
// those inputs again to show itself.
Lists& lists() {
  static Lists made;  // built once: every input is applied to the same lists
  return made;
}

// A record may end exactly at the last byte: in a 100-byte image, 16 bytes at offset 84 pass and
// at offset 85 fail.
bool inside(const void* p, size_t bytes, const uint8_t* data, size_t size) {
  const auto* q = static_cast<const uint8_t*>(p);
  return q >= data && q + bytes <= data + size;
}

void walk(const uint8_t* data, size_t size, uint32_t kind) {
  imageDatabaseName(data, size, kind);
  PgnRecordView pgns;
  pgnViewOf(pgns, data, size, kind);
  for (int i = 0; const DBPgnRecord* r = pgnRecordAt(pgns, i); ++i) {
    require(inside(r, sizeof *r, data, size), "PGN record outside");
    // The count comes from the record in the image, so it can promise more fields than the bytes
    // hold; a null field is skipped and does not end the loop.
    for (uint32_t f = 0; f < r->fieldCount; ++f) {
      if (const DBPgnFieldRecord* field = pgnFieldOf(&pgns.records, r, f)) {
        require(inside(field, sizeof *field, data, size), "PGN field outside");
      }
    }
  }
  // The result is not used: the search itself is under test, as it steps over whatever records the
  // bytes seem to hold.
  findPgnRecord(&pgns.records, 127250);
  SentenceRecordView sentences;
  sentenceViewOf(sentences, data, size, kind);
  for (int i = 0; const DBSentenceRecord* r = sentenceRecordAt(sentences, i); ++i) {
    require(inside(r, sizeof *r, data, size), "sentence record outside");
    for (uint32_t f = 0; f < r->fieldCount; ++f) {
      if (const DBSentenceFieldRecord* field = sentenceFieldOf(&sentences.records, r, f)) {
        require(inside(field, sizeof *field, data, size), "sentence field outside");
      }
    }
  }
  findSentenceRecord(&sentences.records, "RMC");
  const DBAnlg analogue(data, size, kind);
  for (uint32_t i = 0; i < analogue.channelCount(); ++i) {
    if (const uint8_t* r = analogue.channelRecord(i)) {
      require(inside(r, kChannelRecordBytes, data, size), "channel record outside");
    }
    const auto parameter = analogue.parameterRecordBytes(i);
    if (!parameter.empty()) {
      require(inside(parameter.data(), parameter.size(), data, size), "parameter outside");
    }
  }
  for (uint32_t i = 0; i < analogue.extraCount(); ++i) analogue.extraRecord(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The kind is not taken from the input; the same bytes are walked as each of the three.
  for (uint32_t kind : {kDbKindTranslate, kDbKindN2k, kDbKindAnalogue}) walk(data, size, kind);
  DBAccess access;
  access.load(data, size);
  Lists& l = lists();
  l.sentences.applyImage(access.sentenceRecordView());
  l.pgns.applyImage(access.pgnRecordView());
  PgnRecordView analoguePgns;
  // The same bytes are viewed again as the analogue kind and applied on top of what the first call
  // left in pgns, so updating a list already in use is exercised too.
  pgnViewOf(analoguePgns, data, size, kDbKindAnalogue);
  l.pgns.applyImage(analoguePgns);
  l.analogue.applyImage(data, size);
  return 0;
}
