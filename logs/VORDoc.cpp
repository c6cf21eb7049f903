/*
 * Loads a recorded log into memory and hands out iterators over the elements that pass the
 * filters. load runs readDocument, which fills a private Contents from the file, and then parse,
 * which fills its elements, adds the messages wrapped in sentences, publishes it and builds the
 * index of shown element numbers. Published contents and index are replaced, not changed, and
 * iterators share ownership of both, so an iterator goes on reading its own version after a clear
 * or a reload. Where both locks are needed, indexLock_ is taken before elementLock_.
 */
#include "logs/VORDoc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <new>

#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "foundation/PeloBuf.h"
#include "foundation/Tick.h"
#include "foundation/ZVRErrorCode.h"
#include "logs/VORDocContents.h"
#include "logs/VORDocParser.h"
#include "nmea/nmea0183/N183MsgData.h"
#include "nmea/nmea0183/WrappedN2k.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {

namespace {

constexpr double kMiB = 1048576.0;

const VORElementView& emptyElement() {
  static const VORElementView empty;
  return empty;
}

std::string fileNameOf(const std::string& path) {
  // Either separator counts, so "C:\logs\a.vor" and "/logs/a.vor" both give "a.vor"; a path
  // without one is returned whole.
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Closes the descriptor on every path out of readDocument.
struct FdCloser {
  int fd;
  ~FdCloser() {
    // The descriptor is negative when open failed, and then there is nothing to close.
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// ---- element storage

uint8_t* allocateLarge(size_t size) {
  // Blocks from 2 MiB up are aligned to a huge page, smaller ones come from plain malloc; free
  // releases both kinds. The bytes are not initialised, and nullptr means that no memory was to be
  // had, which the callers turn into an exception.
  constexpr size_t kHugePage = size_t{2} << 20;
  if (size < kHugePage) return static_cast<uint8_t*>(std::malloc(size));
  void* p = nullptr;
  if (posix_memalign(&p, kHugePage, size) != 0) return nullptr;
  madvise(p, size, MADV_HUGEPAGE);  // a hint: without huge pages the memory works the same
  return static_cast<uint8_t*>(p);
}

// Elements live in fixed chunks, so adding one never moves those already stored. The low
// kChunkBits bits of an element number select the place in a chunk and the rest select the chunk.
// A failed allocation throws before size_ changes, so the stored elements stay usable.
void VorElementStore::push_back(const VORElement& element) {
  if ((size_ & (kChunkSize - 1)) == 0 && (size_ >> kChunkBits) == chunks_.size()) {
    auto* chunk = reinterpret_cast<VORElement*>(allocateLarge(kChunkSize * sizeof(VORElement)));
    if (chunk == nullptr) {
      throw DesktopErr(ZVR_ALLOC_FAILED, "VORElement allocation failed", "VORDoc::addElement");
    }
    chunks_.emplace_back(chunk);
  }
  // The chunk is raw memory, so the element has to be constructed in place rather than assigned.
  new (&chunks_[size_ >> kChunkBits][size_ & (kChunkSize - 1)]) VORElement(element);
  ++size_;
}

// Copies the bytes and returns their offset: the block number in the high bits, the place in the
// block in the low kBlockBits. A run that does not fit in the rest of a block starts a new one, so
// it is always contiguous. The length must not exceed kBlockSize.
uint32_t VorOwnedBytes::store(const uint8_t* bytes, size_t length) {
  if (used_ + length > kBlockSize) {
    blocks_.push_back(std::make_unique<uint8_t[]>(kBlockSize));
    used_ = 0;
  }
  std::memcpy(blocks_.back().get() + used_, bytes, length);
  const uint32_t offset = static_cast<uint32_t>(((blocks_.size() - 1) << kBlockBits) | used_);
  used_ += length;
  return offset;
}

// The number is not checked here; iterator::getElement does that first. The data pointer leads
// into these contents, so a view can be used only while something, such as the iterator, keeps
// them alive.
VORElementView VORDoc::Contents::view(uint32_t number) const {
  const VORElement& e = elements[number];
  VORElementView v;
  v.time = e.time;
  v.variant = e.variant;
  v.data = bytesOf(e);
  v.length = e.length;
  v.ownsData = e.owned();
  v.fastPacketFlags = e.fastPacketFlags();
  v.direction = e.direction();
  if (holdsRuvFrame(e.variant)) {
    v.pgn = ruvFramePgn(v.data, v.length);
    v.source = ruvFrameSource(v.data, v.length);
  }
  if (!wrapped.empty()) {
    const auto it = wrapped.find(number);
    if (it != wrapped.end()) v.wrappedMessage = it->second;
  }
  return v;
}

// ---- columns

void VorColumnSet::add(const std::string& name, uint64_t width) {
  // A name already present keeps its first place and width: in the CAN list, Data stays fourth
  // with width 50.
  for (const auto& c : columns_) {
    if (c.name == name) return;
  }
  columns_.push_back({name, width, 1});
}

// ---- document

VORDoc::VORDoc() : logger_(std::make_shared<NullLogger>()) { clear(); }

VORDoc::~VORDoc() = default;

int VORDoc::addObserver(IVORDocObserver* observer) {
  std::unique_lock lock(elementLock_);
  if (observer != nullptr &&
      std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
  return ZVR_OK;
}

int VORDoc::removeObserver(IVORDocObserver* observer) {
  std::unique_lock lock(elementLock_);
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  return ZVR_OK;
}

void VORDoc::clear() {
  std::unique_lock indexLock(indexLock_);
  std::unique_lock elementLock(elementLock_);
  // New objects are put in place instead of emptying the old ones, because iterators may still
  // read those. A filter set fetched earlier is cut off from the document in the same way.
  index_ = std::make_shared<const std::vector<uint32_t>>();
  filters_ = std::make_shared<VORDocFilters>();
  contents_ = std::make_shared<const Contents>();
  building_.reset();
  timeTags_.clear();
  timeTags_.reserve(kMaxTimeTags);
  parseDurationMs_ = -1;
  columns_.clear();
  predominantKind_ = kMixed;
  countN183_ = countN2k_ = countCommands_ = countCan_ = countOther_ = 0;
}

void VORDoc::load(const std::string& path, const Progress& progress) {
  readDocument(path);
  parse(progress);
  if (timeTags().empty()) {
    getLogger()->logf(0, "No timestamps found in VOR file \"%s\"", getFileName().c_str());
  }
}

// The document is cleared before the file is opened, so after a failure it is empty and carries
// the new path. On success the bytes wait in building_ until parse takes them.
void VORDoc::readDocument(const std::string& path) {
  clear();
  {
    std::unique_lock lock(elementLock_);
    path_ = path;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FdCloser closer{fd};
  struct stat st {};
  // The check is made on the open descriptor, so it concerns the very file that is read.
  // Directories, pipes and devices are refused.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    throw DesktopErr(ZVR_FILE_MISSING, "VORDoc::readDocument - could not open file",
                     "VORDoc::readDocument");
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size == 0) {
    throw DesktopErr(ZVR_FILE_EMPTY, "VORDoc::readDocument - file is empty",
                     "VORDoc::readDocument");
  }
  if (size > kMaxFileSize) {
    throw DesktopErr(ZVR_FILE_TOO_LARGE, "VORDoc::readDocument - file is too large",
                     "VORDoc::readDocument");
  }
  auto contents = std::make_shared<Contents>();
  // The extra byte takes the zero that is written behind the last byte read.
  contents->buffer = allocateLarge(size + 1);
  if (contents->buffer == nullptr) {
    throw DesktopErr(ZVR_ALLOC_FAILED, "VORElement allocation failed", "VORDoc::readDocument");
  }
  uint64_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, contents->buffer + done, size - done);
    if (n > 0) {
      done += static_cast<uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // a file that shrank while read: keep what arrived
    }
  }
  contents->buffer[done] = 0;
  contents->size = contents->fileSize = done;
  {
    std::unique_lock lock(elementLock_);
    building_ = std::move(contents);
  }
  auto logger = getLogger();
  logger->logf(0, "Read VOR file \"%s\"", fileNameOf(path).c_str());
  logger->logf(0, "Size = %u bytes (%.3lf MBytes)", static_cast<unsigned>(done), done / kMiB);
}

// Works on contents that no iterator can see yet, so the elements are added without a lock. The
// order matters: the index is built from published contents, and the columns depend on the
// predominant kind. Without a readDocument before it, it starts from empty contents.
void VORDoc::parse(const Progress& progress) {
  std::shared_ptr<Contents> contents;
  {
    std::unique_lock lock(elementLock_);
    contents = std::move(building_);
  }
  if (!contents) contents = std::make_shared<Contents>();
  auto logger = getLogger();
  const std::string name = getFileName();
  logger->logf(0, "VOR file \"%s\": reading started", name.c_str());
  const uint64_t started = preciseSystemTime();
  try {
    VORDocParser parser(*this, *contents);
    parser.parse(progress);
  } catch (...) {
    publish(contents);  // keep what was parsed before the failure
    rebuildIndex();
    // The elements parsed so far can be read, but wrapped messages, predominant kind and columns
    // are not worked out on this path.
    throw;
  }
  // Done before publishing, since it writes to the contents and readers use published ones without
  // a lock.
  attachWrappedN2k(*contents);
  publish(contents);
  rebuildIndex();
  predominantKind_ = workOutPredominantKind();
  selectListColumns();

  // The clock counts 100-ns units, so 25000 of them are 2.5 ms.
  const double ms = static_cast<double>(preciseSystemTime() - started) / 10000.0;
  size_t timeTagCount;
  {
    std::unique_lock lock(elementLock_);
    parseDurationMs_ = ms;
    timeTagCount = timeTags_.size();
  }
  logger->logf(0, "VOR file \"%s\": reading and parsing completed in %.3lf ms.", name.c_str(), ms);
  logger->logf(0, "Size = %zu bytes (%.3lf MBytes)", static_cast<size_t>(contents->fileSize),
               contents->fileSize / kMiB);
  logger->logf(0, "Number elements = %zu", contents->elements.size());
  logger->logf(0, "Number timestamps = %u", static_cast<unsigned>(timeTagCount));
}

void VORDoc::publish(std::shared_ptr<Contents> contents) {
  std::unique_lock lock(elementLock_);
  contents_ = std::move(contents);
}

// Hidden elements are counted as commands but not stored, and have to return early because
// MsgVariantToGroup throws for their code. Information tags are stored but not counted, so they
// carry no weight in the predominant kind.
void VORDoc::addElement(Contents& contents, const VORElement& element) {
  const uint8_t secondary = element.variant.secondary;
  if (secondary == kVariantHidden) {
    ++countCommands_;
    return;
  }
  contents.elements.push_back(element);
  switch (MsgVariantToGroup(secondary)) {
    case 1:
      break;
    case 2:
      ++countN183_;
      break;
    case 3:
      ++countCommands_;
      break;
    case 4:
      ++countN2k_;
      break;
    case 5:
      ++countCan_;
      break;
    default:
      ++countOther_;
      break;
  }
}

// Parts of a message are spread over several sentences, so the slots live across the whole loop.
// The finished message is filed under the number of the sentence that completed it, where
// Contents::view finds it.
void VORDoc::attachWrappedN2k(Contents& contents) {
  WrappedFastPacketTable slots{};
  N183MsgData sentence;
  WrappedN2k record;
  const size_t count = contents.elements.size();
  for (size_t i = 0; i < count; ++i) {
    const VORElement& e = contents.elements[i];
    // Seven characters are the start character and the six of the address with its comma, as in
    // "$PCDIN,".
    if (e.variant.secondary != kVariantSentence || e.length < 7) continue;
    const std::string_view text(reinterpret_cast<const char*>(contents.bytesOf(e)), e.length);
    // Only these two addresses carry NMEA 2000; the rest need no parse.
    const std::string_view address = text.substr(1, 6);
    if (address != "PCDIN," && address != "MXPGN,") continue;
    if (!sentence.parse(text) || !sentence.decodeWrappedN2k(record) || !record.fragment) continue;
    std::shared_ptr<N2KMsg> message = reassembleWrappedFastPacket(slots, sentence, e.time);
    if (!message) continue;
    message->getFieldCount();  // decoded now: readers on other threads then only read it
    contents.wrapped[static_cast<uint32_t>(i)] = std::move(message);
  }
}

void VORDoc::addTimestamp(uint64_t fileTime) {
  // Times past kMaxTimeTags are dropped without an error, so the number of timestamps logged by
  // parse stops at that limit.
  std::unique_lock lock(elementLock_);
  if (timeTags_.size() < kMaxTimeTags) timeTags_.push_back(fileTime);
}

void VORDoc::noteShown(uint32_t pgn, uint8_t source) {
  // PGN 0 and source 255 are not recorded. The index lets source 255 pass whatever the source
  // filter holds.
  std::unique_lock lock(indexLock_);
  if (pgn != 0) filters_->shownPgns.insert(pgn);
  if (source != 255) filters_->shownSources.insert(source);
}

void VORDoc::rebuildIndex() {
  // The index lock is held throughout, but the element lock only while the pointer is copied:
  // published contents do not change, so the long walk does not block those who need just the
  // element lock.
  std::unique_lock indexLock(indexLock_);
  std::shared_ptr<const Contents> contents;
  {
    std::shared_lock elementLock(elementLock_);
    contents = contents_;
  }
  const VORDocFilters& f = *filters_;
  // Bit sets answer the per-element PGN and source questions without a tree walk.
  constexpr uint32_t kPgnBits = 1u << 18;
  std::vector<bool> pgnShown(kPgnBits, false);
  bool pgnBeyondBits = false;
  for (uint32_t pgn : f.shownPgns) {
    if (pgn < kPgnBits) {
      pgnShown[pgn] = true;
    } else {
      // The bits cover PGNs below 262144, so 130306 is a direct lookup; only larger ones need the
      // set.
      pgnBeyondBits = true;
    }
  }
  std::bitset<256> sourceShown;
  for (uint8_t source : f.shownSources) sourceShown.set(source);
  auto showsPgn = [&](uint32_t pgn) {
    if (pgn < kPgnBits) return static_cast<bool>(pgnShown[pgn]);
    return pgnBeyondBits && f.shownPgns.count(pgn) != 0;
  };

  auto shown = [&](size_t i) {
    const VORElement& e = contents->elements[i];
    // The range holds element numbers counted from 0, both ends included: 10 to 19 shows at most
    // ten elements.
    if ((f.rangeFirstEnabled && i < f.rangeFirst) || (f.rangeLastEnabled && i > f.rangeLast)) {
      return false;
    }
    const MsgVariant& v = e.variant;
    // Only information tags whose first byte is 3 go with this flag; the others stay shown.
    if (!(f.flags & VORDocFilters::kShowTimeTags) && v.secondary == kVariantInfoTag &&
        e.length > 0 && contents->bytesOf(e)[0] == 3) {
      return false;
    }
    const uint8_t fp = e.fastPacketFlags();
    if (!(f.flags & VORDocFilters::kShowAssembled) && (fp & kFastPacketAssembled)) return false;
    if (!(f.flags & VORDocFilters::kShowFastPacketParts) && (fp & kFastPacketPart)) return false;
    if (v.secondary == kVariantHidden) return false;
    if ((f.flags & VORDocFilters::kHideSent) && e.direction() == kDirectionSent) return false;
    if ((f.flags & VORDocFilters::kHideReceived) && e.direction() == kDirectionReceived) {
      return false;
    }
    // Either code is enough, so a command carried in an NMEA 2000 message, primary 0x50 and
    // secondary 0x40, is still filtered by PGN and source. An empty set filters nothing.
    if (v.primary == kVariantN2k || v.secondary == kVariantN2k) {
      const uint8_t* data = contents->bytesOf(e);
      if (!f.shownPgns.empty() && !showsPgn(ruvFramePgn(data, e.length))) return false;
      const uint8_t source = ruvFrameSource(data, e.length);
      if (!f.shownSources.empty() && source != 255 && !sourceShown.test(source)) return false;
    }
    return true;
  };
  // Counted first, so the index is allocated once at its final size.
  const size_t count = contents->elements.size();
  size_t shownCount = 0;
  for (size_t i = 0; i < count; ++i) shownCount += shown(i) ? 1 : 0;
  auto index = std::make_shared<std::vector<uint32_t>>();
  index->reserve(shownCount);
  for (size_t i = 0; i < count; ++i) {
    if (shown(i)) index->push_back(static_cast<uint32_t>(i));
  }
  index_ = std::move(index);
}

// NMEA 2000 and NMEA 0183 need more than half of the counted elements, commands and CAN frames
// about a quarter. With 10 elements, half is 6 and half / 2 is 3, so 5 NMEA 2000 messages and 3
// commands give kRuvCommands. The order of the tests decides when several would fit.
uint32_t VORDoc::workOutPredominantKind() const {
  const uint64_t n183 = countN183_, n2k = countN2k_, commands = countCommands_, can = countCan_;
  const uint64_t total = n183 + n2k + commands + can + countOther_;
  if (total == 0) return kMixed;
  const uint64_t half = total / 2 + 1;
  if (n2k >= half) return kN2k;
  if (n183 >= half) return kN183;
  // Nonzero too: in a one-element log half / 2 is 0, which no count should meet by being 0.
  if (commands > 0 && commands >= half / 2) return kRuvCommands;
  if (can > 0 && can >= half / 2) return kCanFrames;
  return kMixed;
}

void VORDoc::selectListColumns() {
  struct Column {
    const char* name;
    uint64_t width;
  };
  static const std::vector<Column> n2k = {{"Line", 6},  {"Timestamp", 12}, {"Type", 12}, {"PGN", 8},
                                          {"Name", 20}, {"Src", 5},        {"Dest", 5},  {"Pri", 4},
                                          {"Size", 5},  {"Data", 60}};
  static const std::vector<Column> n183 = {{"Line", 6},   {"Timestamp", 12}, {"Size", 8},
                                           {"Talker", 7}, {"Formatter", 8},  {"Name", 36},
                                           {"Data", 50}};
  static const std::vector<Column> commands = {
      {"Line", 6}, {"Timestamp", 12}, {"Type", 12}, {"MsgSrc", 8}, {"PGN", 8},  {"Src", 5},
      {"Dest", 5}, {"Pri", 4},        {"Name", 20}, {"Size", 5},   {"Data", 60}};
  static const std::vector<Column> can = {
      {"Line", 6}, {"Timestamp", 12}, {"Type", 10}, {"Data", 50}, {"PGN", 8},  {"Name", 20},
      {"Src", 5},  {"Dest", 5},       {"Pri", 4},   {"Size", 5},  {"Data", 60}};
  static const std::vector<Column> mixed = {
      {"Line", 6}, {"Timestamp", 12}, {"Type", 10}, {"Data", 50}};
  const std::vector<Column>* chosen = &mixed;
  // kMixed takes the default branch and keeps the short list of four columns.
  switch (predominantKind_.load()) {
    case kN2k:
      chosen = &n2k;
      break;
    case kN183:
      chosen = &n183;
      break;
    case kRuvCommands:
      chosen = &commands;
      break;
    case kCanFrames:
      chosen = &can;
      break;
    default:
      break;
  }
  std::unique_lock lock(elementLock_);
  columns_.clear();
  for (const auto& c : *chosen) columns_.add(c.name, c.width);
}

// Counts the stored elements whatever the filters say; the position of end() gives the number
// shown.
uint32_t VORDoc::getElementCount() const {
  std::shared_lock lock(elementLock_);
  return static_cast<uint32_t>(contents_->elements.size());
}

// Between readDocument and parse this is the buffer just read, otherwise that of the published
// contents. The lock covers only the choice: the pointer is good as long as those contents live.
const uint8_t* VORDoc::getData() const {
  std::shared_lock lock(elementLock_);
  return building_ ? building_->buffer : contents_->buffer;
}

uint64_t VORDoc::getSize() const {
  std::shared_lock lock(elementLock_);
  return building_ ? building_->size : contents_->size;
}

std::string VORDoc::getFileName() const {
  std::shared_lock lock(elementLock_);
  return fileNameOf(path_);
}

std::shared_ptr<ILogger> VORDoc::getLogger() const {
  std::shared_lock lock(elementLock_);
  return logger_;
}

void VORDoc::setLogger(std::shared_ptr<ILogger> logger) {
  std::unique_lock lock(elementLock_);
  // A null logger becomes a NullLogger, so the logging calls need no check.
  logger_ = logger ? std::move(logger) : std::make_shared<NullLogger>();
}

// The set is shared with the caller, and changes to it show only after the next rebuildIndex.
// Fetch it again after a load, which puts a new set in place.
std::shared_ptr<VORDocFilters> VORDoc::getFilters() {
  std::unique_lock lock(indexLock_);
  return filters_;
}

VorColumnSet VORDoc::listColumns() const {
  std::shared_lock lock(elementLock_);
  return columns_;
}

std::vector<uint64_t> VORDoc::timeTags() const {
  std::shared_lock lock(elementLock_);
  return timeTags_;
}

double VORDoc::parseDurationMs() const {
  std::shared_lock lock(elementLock_);
  return parseDurationMs_;
}

VORDoc::iterator VORDoc::begin() const { return makeIterator(0, false); }

VORDoc::iterator VORDoc::end() const { return makeIterator(UINT64_MAX, false); }

VORDoc::iterator VORDoc::iteratorAt(uint32_t position) const {
  // A position past the end is not corrected here; getElement answers it with the empty element.
  // With an empty index the iterator gets no document.
  return makeIterator(position, true);
}

// UINT64_MAX stands for the end of the index.
VORDoc::iterator VORDoc::makeIterator(uint64_t position, bool noDocumentWhenEmpty) const {
  std::shared_lock indexLock(indexLock_);
  std::shared_lock elementLock(elementLock_);
  if (position == UINT64_MAX) position = index_->size();
  const VORDoc* document = (noDocumentWhenEmpty && index_->empty()) ? nullptr : this;
  return iterator(position, document, contents_, index_);
}

// ---- iterator

VORDoc::iterator::iterator(uint64_t position, const VORDoc* document,
                           std::shared_ptr<const Contents> contents,
                           std::shared_ptr<const std::vector<uint32_t>> index)
    : position_(position),
      document_(document),
      contents_(std::move(contents)),
      index_(std::move(index)) {}

VORElementView VORDoc::iterator::getElement() const {
  if (document_ == nullptr || !index_ || position_ >= index_->size()) return emptyElement();
  const uint32_t number = (*index_)[position_];
  // publish replaces the contents before rebuildIndex replaces the index, so an iterator made in
  // between can hold numbers from an older index that the new contents do not reach.
  if (number >= contents_->elements.size()) return emptyElement();
  return contents_->view(number);
}

std::shared_ptr<PeloBuf> VORDoc::iterator::getMessage() const {
  const VORElementView e = getElement();
  auto message = std::make_shared<PeloBuf>(e.data, e.length, e.length);
  // The message keeps the element's time in milliseconds, while getTimestamp gives 100-ns units.
  message->setTimestamp(e.time);
  return message;
}

uint64_t VORDoc::iterator::getTimestamp() const {
  // Widened before the multiplication: 500 s are 500000 ms and 5000000000 units, more than 32 bits
  // can hold.
  return static_cast<uint64_t>(getElement().time) * 10000;
}

}  // namespace Pelorvane
