// The one way the rest of the program holds a device's configuration database: the builder owns
// the component tree, composes it into the device image, loads an image read from a device or a
// file back into the tree, applies base-configuration presets, conversion settings and the
// device's enable lists, and writes a CSV report of the image. Concrete builders come from
// DBBuilderFactory. A builder has no lock: its owner never uses it from two threads at once.
// Failures are DesktopErr with the codes of DBRecordKeys.h unless an operation says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

class DBElementN2KPGN;
class IDBBuilder;
class IMemBlock;
class TreeNode;
class UiClients;
struct PGNEnableList;

// The body of the image's version record (24 bytes, little-endian in the image).
struct DBVersionInfo {
  uint64_t timestamp = 0;  // 100 ns units since 1601, set at every serialisation
  uint32_t n2kBuildNumber = 1174;
  uint32_t n2kVersionSupported = 30030;  // the structure version written
  uint32_t n183BuildNumber = 1174;
  uint32_t n183VersionSupported = 4100;
};
static_assert(sizeof(DBVersionInfo) == 24);

// An analogue input whose configuration names a gauge this computer does not have: its channel as
// the device view names it, and the gauge's name.
struct MissingGauge {
  std::string channel;
  std::string gauge;
  bool operator==(const MissingGauge&) const = default;
};

// A base configuration: which PGNs and sentences a device starts out receiving and sending.
class IDBConfigurator {
 public:
  virtual ~IDBConfigurator() = default;
  virtual void configure(IDBBuilder* builder) const = 0;
};

class IDBBuilder {
 public:
  virtual ~IDBBuilder() = default;

  // The analogue inputs' client list (an analogue builder), else the builder's own clients.
  virtual UiClients* getAnalogueInputs() = 0;
  virtual uint32_t getDatabaseKind() const = 0;
  // Every later tree operation throws -1998.
  virtual void destroyTree() = 0;
  // Every byte of the image last loaded is 0xFF (true before any load).
  virtual bool isImageBlank() const = 0;
  virtual bool isTypeOne() const { return false; }
  // Runs the preset, renumbers and serialises; 0.
  virtual int applyConfigurator(const IDBConfigurator& configurator) = 0;
  // The CSV report of the exported image into the log folder's "Database/" folder; full adds the
  // two translation lists. File errors lose the text and are not reported.
  virtual void writeReport(bool full, const std::string& suffix) = 0;
  virtual void dumpTree(TreeNode& node) = 0;
  // Composes the image from the tree.
  virtual void serialiseImage() = 0;
  // Length 0: the whole capacity with the check value; negative: the used size + 4.
  virtual std::shared_ptr<PeloBuf> getImage(int length) = 0;
  // The exported image as one block at address 0.
  virtual void writeImageTo(IMemBlock& blocks) = 0;
  virtual uint32_t getImageSize() const = 0;
  virtual void setDatabaseName(const std::string& name) = 0;
  virtual std::string getDatabaseName() const = 0;
  virtual const DBVersionInfo* getVersionInfo() const = 0;
  // Clears the user-edit and enable-list marks of every PGN and sentence.
  virtual void clearChangeMarks() = 0;
  // Takes the device's receive and transmit enables for the PGNs the map holds and marks each
  // one that changed.
  virtual void applyPgnEnables(std::shared_ptr<PGNEnableList> enables) = 0;
  // Both refill the lists and switch every PGN and sentence off / on; 0.
  virtual int disableAll() = 0;
  virtual int enableAll() = 0;
  virtual bool usesCustomGauge() const { return false; }
  // The inputs whose configuration names a gauge this computer does not have, in channel order.
  virtual std::vector<MissingGauge> missingGauges() const { return {}; }
  // 0, -3199 (no database of the builder's kind: a foreign kind leaves the builder as it was, no
  // database at all brings the preset back), -3196 (no name record, or a list block that is
  // missing or damaged).
  virtual int loadFromImage(const std::vector<uint8_t>& bytes) = 0;
  // The image becomes the bytes the hexadecimal text spells; the tree is not touched; 0.
  virtual int loadFromHexText(const std::string& text) = 0;
  virtual void dumpImageHex(std::string& text) const = 0;
  // The sentence's enables, talker and period; -898 when the list lacks the formatter, -3196
  // when the builder has no sentence list. The third argument is not used.
  virtual void setConversion(const std::string& formatter, bool rx, const std::string& ignored,
                             bool tx, const std::string& talker, uint32_t periodMs) = 0;
  // The PGN's enables and period and the element; null when the list lacks the PGN and both
  // enables are off, else -2897.
  virtual DBElementN2KPGN* setConversion(uint32_t pgn, bool rx, bool tx, uint32_t periodMs) = 0;
  virtual uint32_t getTranslateType() const { return 1; }
  // False when the type is the current one.
  virtual bool setTranslateType(uint32_t type) {
    (void)type;
    return false;
  }
  // 1 to 29999 selects the legacy layout and its excluded PGNs; 0 or 30000 and above the
  // current one. Refills the PGN list and applies the preset again.
  virtual void setSv(int version) = 0;
  virtual int getSv() const = 0;
  // These test the kind given, not the builder's own.
  virtual bool isKnownKind(uint32_t kind) const = 0;
  virtual bool isTranslateKind(uint32_t kind) const = 0;
  virtual bool isAnalogueKind(uint32_t kind) const = 0;
};

}  // namespace Pelorvane
