/*
 * Keeps one configuration database in two forms, a tree of element lists and a byte image, and
 * moves data between them. Presets and edits change the tree, and serialiseImage composes the
 * image from it. Loading decodes bytes back into the tree and falls back to the preset when no
 * known record is found. The bytes last handed in stay in rawImage_, apart from the composed
 * image. The lists must exist before a preset or a load can work, so buildTree comes first. Edits
 * made through setConversion, applyPgnEnables or the enable and disable calls reach the exported
 * image with the next serialisation.
 */
#include "configdb/DBBuilder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "configdb/DBConfigurators.h"
#include "configdb/DBEl_AnlgIns.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBImageLayout.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/DBRecordWalkers.h"
#include "configdb/DBReportFile.h"
#include "configdb/DBReportLists.h"
#include "configdb/ImageBytes.h"
#include "configdb/LegacyStructure.h"
#include "configdb/PGNEnableList.h"
#include "foundation/AppFolders.h"
#include "foundation/ByteText.h"
#include "foundation/DesktopErr.h"
#include "foundation/Tick.h"
#include "programming/files/IMemBlock.h"

namespace Pelorvane {
namespace {

constexpr int32_t kErrNoRoot = -1998;
constexpr int32_t kErrPgnNotFound = -2897;
constexpr int32_t kErrSentenceNotFound = -898;

// The first database kind the bytes hold as a top record, in the order a device is read; 0 for
// none. Its record in `top`.
uint32_t topKindOf(const uint8_t* bytes, size_t size, const uint8_t** top) {
  // The order decides when the bytes hold more than one top record: with a translate and an
  // analogue record present, the image counts as translate.
  for (uint32_t kind : {kDbKindTranslate, kDbKindN2k, kDbKindAnalogue}) {
    if (const uint8_t* record = findTopRecord(bytes, size, kind, 0)) {
      *top = record;
      return kind;
    }
  }
  *top = nullptr;
  return 0;
}

// 0 when the top record holds the block whole with room for `count` records of that size; a
// block that is missing or claims more than it holds is -3196.
int blockStatus(const uint8_t* top, size_t available, uint32_t key, size_t recordBytes) {
  DBSubRecord block;
  const int found = findSubRecord(top, block, key, available);
  if (found != 0) return found;
  // The product is taken in 64 bits, so a damaged count cannot wrap and pass: 0x10000000 records
  // of 16 bytes would come to 0 in 32 bits. An exact fit is accepted.
  return uint64_t{block.count} * recordBytes <= block.size ? 0 : kDbErrNotFound;
}

DesktopErr listNotFound(const char* name) {
  return DesktopErr(kDbErrNotFound, fmt::format("Database \"{}\" Not Found", name));
}

template <class Fn>
void forEachPgn(DBElementN2KPGNs& list, Fn fn) {
  for (const auto& child : list.childNodes()) {
    if (auto* pgn = dynamic_cast<DBElementN2KPGN*>(child.get())) fn(*pgn);
  }
}

}  // namespace

DBBuilder::DBBuilder(uint32_t kind, uint32_t translateType, uint32_t capacity)
    : kind_(kind), translateType_(translateType), root_(std::make_unique<DBComponent>()) {
  setFixedImageCapacity(capacity);
  // 0xFF is the value isImageBlank looks for, so a new builder reports blank until bytes are
  // loaded, whatever its tree already holds.
  rawImage_.assign(capacity, 0xFF);
}

DBBuilder::~DBBuilder() { destroyTree(); }

std::shared_ptr<PeloBuf> DBBuilder::getImage(int length) { return DBMemImage::getImage(length); }

void DBBuilder::writeComponentRecords(uint32_t id, const std::string& name, uint32_t key,
                                      bool offsetTable) {
  Pelorvane::writeComponentRecords(*this, rootComponent(), id, name, key, offsetTable);
}

// Has to be called from the concrete builder's constructor, not from this class's: during base
// construction the virtual createUiClients would still resolve to the empty version here.
void DBBuilder::buildTree(std::set<uint32_t>* exclusions) {
  exclusions_ = exclusions;
  // Static because the PGN list goes on using the set it is given, so the empty stand-by must
  // outlive the tree as well.
  static const std::set<uint32_t> kNone;
  DBComponent& root = rootComponent();
  if (kind_ == kDbKindTranslate) root.add(new DBN183Sentences(0, "N183s", nullptr));
  if (isKnownKind(kind_)) {
    root.add(
        new DBElementN2KPGNs(0, "N2Ks", nullptr, exclusions_ != nullptr ? *exclusions_ : kNone));
  }
  if (kind_ == kDbKindAnalogue) root.add(new DBEl_AnlgIns(0, "AnlgIns", nullptr));
  applyPreset();
  createUiClients();
}

void DBBuilder::applyPreset() { applyConfigurator(presetForTranslateType(translateType_)); }

DBComponent& DBBuilder::rootComponent() const {
  if (!root_) {
    throw DesktopErr(kErrNoRoot,
                     "Database Component not created - use \"setSv\" method after DBBuilder "
                     "creation");
  }
  return *root_;
}

// Turns the error for a destroyed tree into null, so callers that treat a list as optional can
// skip it. Code that needs the list calls rootComponent() itself and lets the error through.
DBElementN2KPGNs* DBBuilder::findN2KsOrNull() const {
  try {
    return rootComponent().findN2Ks("N2Ks");
  } catch (const DesktopErr&) {
    return nullptr;
  }
}

DBN183Sentences* DBBuilder::findN183sOrNull() const {
  try {
    return rootComponent().findN183s("N183s");
  } catch (const DesktopErr&) {
    return nullptr;
  }
}

// An analogue tree gives its channels; other kinds, and a builder whose tree is destroyed, give
// the builder's own clients. The result is never null and stays owned by the builder.
UiClients* DBBuilder::getAnalogueInputs() {
  try {
    if (DBEl_AnlgIns* inputs = rootComponent().findAnlgIns("AnlgIns")) return &inputs->children();
  } catch (const DesktopErr&) {
  }
  return &uiClients_;
}

// A second call does nothing, which lets a concrete destructor run it early and ~DBBuilder run it
// again. Nothing here creates a new root, so later calls that need one throw -1998.
void DBBuilder::destroyTree() {
  if (!root_) return;
  root_->clearChildren();
  root_.reset();
}

// Judges the bytes last handed in, not the composed image: a preset or an edit does not change the
// answer. An empty rawImage_ counts as blank too.
bool DBBuilder::isImageBlank() const {
  return std::all_of(rawImage_.begin(), rawImage_.end(), [](uint8_t b) { return b == 0xFF; });
}

// The indices are refreshed after the configurator has changed the tree and before the image is
// composed from it. The result is always 0; failures, such as a set too large for the capacity,
// arrive as exceptions.
int DBBuilder::applyConfigurator(const IDBConfigurator& configurator) {
  configurator.configure(this);
  rootComponent().refreshIndices();
  serialiseImage();
  return 0;
}

void DBBuilder::dumpTree(TreeNode& node) {
  DBComponent& root = rootComponent();
  root.refreshIndices();
  root.dumpTree(node);
}

void DBBuilder::serialiseImage() {
  DBComponent& root = rootComponent();
  // Set before composing, because the version record is handed to the composer and has to carry
  // the time of this serialisation.
  versionInfo_.timestamp = preciseSystemTime();
  composeDatabaseImage(*this, root, kind_, versionInfo_);
}

void DBBuilder::writeImageTo(IMemBlock& blocks) {
  // Length 0 exports the full capacity, for example 8192 bytes, and not just the used part. It
  // goes out as a single block at address 0.
  const std::shared_ptr<PeloBuf> image = getImage(0);
  blocks.addBlock(0, static_cast<uint32_t>(image->size()), image->data());
}

void DBBuilder::setDatabaseName(const std::string& name) { rootComponent().setName(name); }

std::string DBBuilder::getDatabaseName() const { return rootComponent().getName(); }

void DBBuilder::clearChangeMarks() {
  if (DBElementN2KPGNs* pgns = findN2KsOrNull()) {
    pgns->clearEditMarks();
    pgns->clearListMarks();
  }
  if (DBN183Sentences* sentences = findN183sOrNull()) {
    sentences->clearEditMarks();
    sentences->clearListMarks();
  }
  notifyListeners();
}

void DBBuilder::applyPgnEnables(std::shared_ptr<PGNEnableList> enables) {
  DBElementN2KPGNs* pgns = findN2KsOrNull();
  if (!enables || pgns == nullptr) return;
  forEachPgn(*pgns, [&](DBElementN2KPGN& pgn) {
    // A PGN the list does not mention keeps its settings. A mark is set only where the value
    // really changes: an entry with rx on for a PGN already receiving leaves rxFromList as it was.
    const auto found = enables->entries.find(pgn.pgn());
    if (found == enables->entries.end()) return;
    const PGNEnableEntry& entry = found->second;
    if (entry.rxEnabled != pgn.rxEnabled()) {
      pgn.setRxEnabled(entry.rxEnabled);
      pgn.marks().rxFromList = true;
    }
    if (entry.txEnabled != pgn.txEnabled()) {
      pgn.setTxEnabled(entry.txEnabled);
      pgn.marks().txFromList = true;
    }
  });
  // The lists now show other values and marks.
  notifyListeners();
}

// Emptying and refilling drops edits to single items, and element pointers obtained earlier, for
// example from setConversion, must not be used afterwards. The switch comes last because it acts
// on the newly filled items.
void DBBuilder::refillLists(bool enabled) {
  if (DBElementN2KPGNs* pgns = findN2KsOrNull()) {
    pgns->reset();
    pgns->populate();
    enabled ? pgns->enableAll() : pgns->disableAll();
  }
  if (DBN183Sentences* sentences = findN183sOrNull()) {
    sentences->clear();
    sentences->populate();
    enabled ? sentences->enableAll() : sentences->disableAll();
  }
  // Every element a list view held is gone: its rows must be collected again.
  notifyListeners();
}

int DBBuilder::disableAll() {
  refillLists(false);
  return 0;
}

int DBBuilder::enableAll() {
  refillLists(true);
  return 0;
}

// The same error code covers two outcomes. An image of another kind is refused with the tree and
// rawImage_ untouched, while bytes without a known top record replace rawImage_ and put the preset
// back. The change marks are cleared even when a part failed, since the tree then holds loaded or
// preset values.
int DBBuilder::loadFromImage(const std::vector<uint8_t>& bytes) {
  const uint8_t* top = nullptr;
  const uint32_t found = topKindOf(bytes.data(), bytes.size(), &top);
  // Another kind's image would leave this kind's lists in the tree, and the next write would
  // drop what the image holds (the analogue channels of an analogue image): refused whole.
  if (found != 0 && found != kind_) return kDbErrNoV2Equivalent;
  rawImage_ = bytes;
  const int result = loadImage(bytes);
  clearChangeMarks();
  return result;
}

int DBBuilder::loadImage(const std::vector<uint8_t>& copy) {
  const uint8_t* bytes = copy.data();
  const size_t size = copy.size();
  const uint8_t* top = nullptr;
  const uint32_t kind = topKindOf(bytes, size, &top);
  if (kind == 0) {
    applyPreset();
    serialiseImage();
    return kDbErrNoV2Equivalent;
  }
  // An image longer than the capacity, such as 16384 bytes for an 8192-byte builder, is not copied
  // into the memory image, but its records still fill the tree below.
  if (size <= capacity()) {
    loadBytes(bytes, static_cast<uint32_t>(size));
    // The export before the next serialisation is the loaded database, not the part of it the
    // last serialised tree happened to cover.
    const uint32_t topLength = readLe32(top + 4);
    // The length counts from the top record, so it describes the image only when that record is at
    // its start. With a capacity of 8192 a claimed 9000 is cut to 8188. The check for 4 keeps the
    // unsigned subtraction from wrapping.
    if (top == bytes && capacity() >= 4) raiseUsedSize(std::min(topLength, capacity() - 4));
  }
  kind_ = kind;

  // Lookups are bounded by what follows the top record: found at offset 16 of 8192 bytes, it
  // leaves 8176.
  const size_t available = size - static_cast<size_t>(top - bytes);
  DBSubRecord name;
  // Without a name the load stops here, before a list is touched, although the memory image may
  // already hold the new bytes.
  if (const int code = findSubRecord(top, name, kDbKeyName, available); code != 0) return code;
  const auto* text = reinterpret_cast<const char*>(name.data);
  // A name may fill its block without a terminating zero, so the length is limited to the block
  // size.
  setDatabaseName(std::string(text, strnlen(text, name.size)));

  // A list part that does not load makes the whole load fail, so a damaged image never counts
  // as read; the other parts are still taken over.
  int result = 0;
  // The first failure is the one reported: 0, then -3196, then another code gives -3196.
  auto note = [&result](int code) {
    if (result == 0) result = code;
  };
  auto part = [&](auto load) {
    try {
      load();
    } catch (const DesktopErr& e) {
      // An exception carrying code 0 must not read as success, so it is reported as not found.
      // Catching here lets the next part still run.
      note(e.code() != 0 ? e.code() : kDbErrNotFound);
    }
  };
  part([&] {
    // A bad block is only noted; the list is still filled as long as the view below is valid.
    note(blockStatus(top, available, kDbKeyPgns, kPgnRecordBytes));
    note(blockStatus(top, available, kDbKeyPgnFields, kPgnFieldRecordBytes));
    PgnRecordView view;
    pgnViewOf(view, bytes, size, kind);
    if (!view.valid) {
      note(kDbErrNotFound);
      return;
    }
    if (DBElementN2KPGNs* pgns = rootComponent().findN2Ks("N2Ks")) pgns->applyImage(view);
  });
  if (kind == kDbKindTranslate) {
    part([&] {
      note(blockStatus(top, available, kDbKeySentences, kSentenceRecordBytes));
      note(blockStatus(top, available, kDbKeySentenceFields, kSentenceFieldRecordBytes));
      SentenceRecordView view;
      sentenceViewOf(view, bytes, size, kind);
      if (DBN183Sentences* sentences = rootComponent().findN183s("N183s")) {
        sentences->applyImage(view);
      }
    });
  }
  if (kind == kDbKindAnalogue) {
    part([&] {
      DBSubRecord block;
      note(findSubRecord(top, block, kDbKeyAnalogueChannels, available));
      note(findSubRecord(top, block, kDbKeyAnalogueParameters, available));
      if (DBEl_AnlgIns* inputs = rootComponent().findAnlgIns("AnlgIns")) {
        inputs->applyImage(bytes, size);
      }
    });
  }
  // The tree is not serialised after a load, so the export stays the loaded bytes until the next
  // change composes a new image.
  return result;
}

// Only rawImage_ is replaced; the tree and the composed image stay as they are until the bytes go
// through loadFromImage. A missing last digit is taken as 0: "A5F" is read as the pairs A5 and F0.
int DBBuilder::loadFromHexText(const std::string& text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2 + 1);
  for (size_t i = 0; i < text.size(); i += 2) {
    bytes.push_back(hexPairToByte(text[i], i + 1 < text.size() ? text[i + 1] : '0'));
  }
  rawImage_ = std::move(bytes);
  return 0;
}

// Appends to the text without clearing it, two digits for each byte, so 8192 bytes add 16384
// characters.
void DBBuilder::dumpImageHex(std::string& text) const {
  text.reserve(text.size() + 2 * rawImage_.size());
  char pair[3];
  for (uint8_t b : rawImage_) {
    byteToHex(pair, b);
    text.append(pair, 2);
  }
}

void DBBuilder::setConversion(const std::string& formatter, bool rx, const std::string&, bool tx,
                              const std::string& talker, uint32_t periodMs) {
  DBN183Sentences* sentences = rootComponent().findN183s("N183s");
  if (sentences == nullptr) throw listNotFound("N183s");
  // Only the first three characters select the sentence, while the error below quotes the whole
  // text. Unlike the PGN overload, an unknown sentence is an error even when both directions are
  // off.
  DBN183Sentence* sentence = sentences->findByFormatter(formatter.substr(0, 3));
  if (sentence == nullptr) {
    throw DesktopErr(kErrSentenceNotFound,
                     fmt::format("DBBuilderTranslate::setConversion did not find "
                                 "sentence_formatter {} within its NMEA 0183 Database",
                                 formatter));
  }
  sentence->rxEnabled = rx;
  sentence->txEnabled = tx;
  sentence->setTalker(talker);
  sentence->txPeriod = periodMs;
}

DBElementN2KPGN* DBBuilder::setConversion(uint32_t pgn, bool rx, bool tx, uint32_t periodMs) {
  DBElementN2KPGNs* pgns = rootComponent().findN2Ks("N2Ks");
  if (pgns == nullptr) throw listNotFound("N2Ks");
  DBElementN2KPGN* element = pgns->findByPgn(pgn);
  if (element != nullptr) {
    element->setRxEnabled(rx);
    element->setTxEnabled(tx);
    element->setTxPeriod(periodMs);
    return element;
  }
  // Switching off a PGN the list leaves out is already fulfilled, so an excluded PGN is no error
  // here. Callers must expect null in that case.
  if (!rx && !tx) return nullptr;
  throw DesktopErr(
      kErrPgnNotFound,
      fmt::format("DBBuilder::setConversion did not find PGN {} within its NMEA 2000 Database",
                  pgn));
}

bool DBBuilder::setTranslateType(uint32_t type) {
  if (type == translateType_) return false;
  // Stored before the hook runs, because applyPreset picks the preset from this member. The preset
  // itself is left to the hook; this class applies none.
  translateType_ = type;
  onTranslateTypeChanged(type);
  return true;
}

void DBBuilder::setSv(int version) {
  const auto v = static_cast<uint32_t>(version);
  // Setting the current version again keeps all edits; any other version refills the PGN list and
  // applies the preset, which loses them.
  if (v == structureVersion()) return;
  setStructureVersion(v);
  if (isLegacyStructureVersion(v)) {
    versionInfo_.n2kVersionSupported = v;
    if (exclusions_ != nullptr) {
      for (uint32_t index : legacyExcludedPgnIndices()) {
        // Only indexes that were not excluded before are remembered. With 5 excluded already and 5
        // and 9 on the legacy list, just 9 is recorded, so going back removes 9 and keeps 5. A
        // move between two legacy versions adds nothing new and leaves the record intact.
        if (exclusions_->insert(index).second) legacyAdditions_.insert(index);
      }
    }
  } else {
    // Can differ from getSv: version 0 is kept as 0 there, but the version record names the
    // current one.
    versionInfo_.n2kVersionSupported = kCurrentStructureVersion;
    if (exclusions_ != nullptr) {
      for (uint32_t index : legacyAdditions_) exclusions_->erase(index);
    }
    legacyAdditions_.clear();
  }
  if (DBElementN2KPGNs* pgns = findN2KsOrNull()) {
    pgns->setStructureVersion(v);
    // The exclusion set has to be final by now, since refilling leaves out what it holds at this
    // moment. The preset must follow, as the new elements carry none of its settings.
    pgns->reset();
    pgns->populate();
  }
  applyPreset();
  notifyListeners();
}

bool DBBuilder::isKnownKind(uint32_t kind) const {
  return kind == kDbKindTranslate || kind == kDbKindN2k || kind == kDbKindAnalogue;
}

bool DBBuilder::isTranslateKind(uint32_t kind) const { return kind == kDbKindTranslate; }

bool DBBuilder::isAnalogueKind(uint32_t kind) const { return kind == kDbKindAnalogue; }

std::string DBBuilder::reportPath(const std::string& name, const std::string& suffix) {
  // No separator is added, so the log folder has to end with one. writeReport builds the same path
  // and must change together with this.
  return getLogFolder() + "Database/" + reportFileName(name, suffix);
}

// Reports the composed image, so edits since the last serialisation do not appear in it. The
// folder is created before the file is opened in it.
void DBBuilder::writeReport(bool full, const std::string& suffix) {
  const std::shared_ptr<PeloBuf> image = getImage(0);
  const std::string folder = getLogFolder() + "Database/";
  createDirectoryTree(folder);
  DBReportFile file;
  file.setFolder(folder);
  file.open(reportFileName(getDatabaseName(), suffix));
  writeImageReport(file, image->data(), static_cast<size_t>(image->size()), full);
  file.close();
}

}  // namespace Pelorvane
