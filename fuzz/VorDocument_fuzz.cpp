// Arbitrary bytes as a VOR file, loaded as the application loads one. Checks: only an empty file
// fails to load; every element's bytes lie inside the document; each element reads back whole
// through the iterator and decodes as a viewer decodes it; the filters rebuild the index without
// inventing elements.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "foundation/DesktopErr.h"
#include "foundation/ZVRErrorCode.h"
#include "link/RuvN2kDecoder.h"
#include "logs/VORDoc.h"
#include "nmea/nmea0183/N183Msg.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace {

using Pelorvane::Fuzz::require;

using Pelorvane::VORDoc;
using Pelorvane::VORDocFilters;

// The input as a file the loader can open by name, without touching the disk.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("vor", MFD_CLOEXEC)) {
    require(fd_ >= 0, "no memory file");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { ::close(fd_); }
  const std::string& write(const uint8_t* data, size_t size) {
    require(::ftruncate(fd_, 0) == 0, "cannot empty the memory file");
    require(size == 0 || ::pwrite(fd_, data, size, 0) == static_cast<ssize_t>(size),
            "cannot write the memory file");
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

void readElement(const VORDoc& doc, const VORDoc::iterator& it) {
  const Pelorvane::VORElementView e = it.getElement();
  if (!e.ownsData && e.length > 0) {
    const uint8_t* begin = doc.getData();
    require(e.data >= begin && e.data + e.length <= begin + doc.getSize(),
            "element bytes outside the document");
  }
  const auto message = it.getMessage();
  require(message != nullptr && message->size() == e.length, "element reads back another size");
  // An exact-size copy, as a viewer holds it, so that a read past its end is caught.
  std::vector<uint8_t> bytes(e.data, e.data + e.length);
  if (Pelorvane::holdsRuvFrame(e.variant)) {
    Pelorvane::N2KMsg_s record{};
    const Pelorvane::PeloBuf_s view{bytes.size(), bytes.size(), e.time,
                                    bytes.empty() ? nullptr : bytes.data()};
    if (Pelorvane::decodeRuvN2kMessage(view, record) == 0) {
      require(record.length <= Pelorvane::kN2kMaxData, "decoded frame too long");
    }
  } else if (e.variant.secondary == Pelorvane::kVariantSentence) {
    const Pelorvane::N183Msg sentence(
        e.time, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    (void)sentence.getKey();
  }
  if (e.wrappedMessage) {
    require(e.wrappedMessage->getLength() <= Pelorvane::kN2kMaxData, "wrapped message too long");
    (void)e.wrappedMessage->getKey();
  }
}

size_t walk(const VORDoc& doc) {
  size_t shown = 0;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    readElement(doc, it);
    ++shown;
  }
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  const std::string& path = file.write(data, size);
  VORDoc doc;
  try {
    doc.load(path);
  } catch (const Pelorvane::DesktopErr& e) {
    require(size == 0 && e.code() == Pelorvane::ZVR_FILE_EMPTY, "a file with bytes did not load");
    return 0;
  }
  const uint32_t count = doc.getElementCount();
  require(walk(doc) <= count, "the index shows more than the document holds");
  require(doc.timeTags().size() <= VORDoc::kMaxTimeTags, "too many time tags");
  (void)doc.listColumns();

  // Everything shown, then only what was sent: the index never exceeds the elements.
  auto filters = doc.getFilters();
  filters->flags = VORDocFilters::kShowAssembled | VORDocFilters::kShowFastPacketParts |
                   VORDocFilters::kShowTimeTags;
  filters->shownPgns.clear();
  filters->shownSources.clear();
  doc.rebuildIndex();
  const size_t all = walk(doc);
  require(all <= count, "the index shows more than the document holds");
  filters->flags |= VORDocFilters::kHideReceived;
  filters->shownSources.insert(size > 0 ? data[0] : 0);
  doc.rebuildIndex();
  require(walk(doc) <= all, "a narrower filter shows more");
  return 0;
}
