// The part every builder shares: the tree with its lists for the database kind, the memory image
// it is composed into, the image last loaded, the version record, the structure version with the
// PGNs it leaves out, presets by translate type, conversions, enable lists, loading and the CSV
// report. The concrete builders (DBBuilderTranslate, DBBuilderN2KAnlg) add their exclusion sets,
// user-interface clients and listeners through the hooks below. One thread at a time; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "configdb/DBComponent.h"
#include "configdb/DBMemImage.h"
#include "configdb/IDBBuilder.h"
#include "datamodel/uiclients/UiClients.h"

namespace Pelorvane {

class DBElementN2KPGNs;
class DBN183Sentences;

class DBBuilder : public DBMemImage, public IDBBuilder {
 public:
  // An empty root; capacity above 16384 throws -2. The concrete builder then calls buildTree.
  DBBuilder(uint32_t kind, uint32_t translateType, uint32_t capacity);
  ~DBBuilder() override;

  // Both bases export the same image.
  std::shared_ptr<PeloBuf> getImage(int length) override;
  // Writes the records of the root's node (id, name) as one child block; nothing when absent.
  void writeComponentRecords(uint32_t id, const std::string& name, uint32_t key, bool offsetTable);
  std::vector<uint8_t> getRawImage() const { return rawImage_; }

  // The lists of the kind, then the preset of the translate type, then the UI clients. The set
  // must outlive the tree.
  void buildTree(std::set<uint32_t>* exclusions);
  void applyPreset();
  // The root; -1998 once the tree is destroyed.
  DBComponent& rootComponent() const;
  DBElementN2KPGNs* findN2KsOrNull() const;
  DBN183Sentences* findN183sOrNull() const;

  UiClients* getAnalogueInputs() override;
  uint32_t getDatabaseKind() const override { return kind_; }
  void destroyTree() override;
  bool isImageBlank() const override;
  bool isTypeOne() const override { return getTranslateType() == 1; }
  int applyConfigurator(const IDBConfigurator& configurator) override;
  void writeReport(bool full, const std::string& suffix) override;
  void dumpTree(TreeNode& node) override;
  void serialiseImage() override;
  void writeImageTo(IMemBlock& blocks) override;
  uint32_t getImageSize() const override { return usedSize(); }
  void setDatabaseName(const std::string& name) override;
  std::string getDatabaseName() const override;
  const DBVersionInfo* getVersionInfo() const override { return &versionInfo_; }
  void clearChangeMarks() override;
  void applyPgnEnables(std::shared_ptr<PGNEnableList> enables) override;
  int disableAll() override;
  int enableAll() override;
  int loadFromImage(const std::vector<uint8_t>& bytes) override;
  int loadFromHexText(const std::string& text) override;
  void dumpImageHex(std::string& text) const override;
  void setConversion(const std::string& formatter, bool rx, const std::string& ignored, bool tx,
                     const std::string& talker, uint32_t periodMs) override;
  DBElementN2KPGN* setConversion(uint32_t pgn, bool rx, bool tx, uint32_t periodMs) override;
  uint32_t getTranslateType() const override { return translateType_; }
  bool setTranslateType(uint32_t type) override;
  void setSv(int version) override;
  int getSv() const override { return static_cast<int>(structureVersion()); }
  bool isKnownKind(uint32_t kind) const override;
  bool isTranslateKind(uint32_t kind) const override;
  bool isAnalogueKind(uint32_t kind) const override;

  // The file a report of that name and suffix goes to, inside the log folder's "Database/".
  static std::string reportPath(const std::string& name, const std::string& suffix);

 protected:
  // Hooks of the concrete builders; nothing here.
  virtual void onTranslateTypeChanged(uint32_t type) { (void)type; }
  virtual void createUiClients() {}
  // Called after every change that rebuilt a list or changed what the lists show.
  virtual void notifyListeners() {}

  UiClients& ownUiClients() { return uiClients_; }

 private:
  // Rebuilds both lists with every item on or off; each list missing is skipped.
  void refillLists(bool enabled);
  // Steps 4 to 12 of a load on the copy; the result.
  int loadImage(const std::vector<uint8_t>& bytes);

  uint32_t kind_;
  uint32_t translateType_;
  std::unique_ptr<DBComponent> root_;
  DBVersionInfo versionInfo_;
  std::vector<uint8_t> rawImage_;
  UiClients uiClients_;
  std::set<uint32_t>* exclusions_ = nullptr;
  std::set<uint32_t> legacyAdditions_;
};

}  // namespace Pelorvane
