// The shared state and default behaviour of every UI client: parent, listeners, visible and spare
// flags, warning counts, children and the value text. UiClientConcreteBase gives the remaining
// operations a body, so a concrete client overrides only what differs. Parent, listeners and
// children are plain pointers owned elsewhere; one thread at a time, no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/uiclients/IUiClient.h"
#include "datamodel/uiclients/UiReflect.h"

namespace Pelorvane {

class UiClientBase : public IUiClient {
 public:
  explicit UiClientBase(IUiClient* parent);
  UiClientBase(const UiClientBase&) = delete;
  UiClientBase& operator=(const UiClientBase&) = delete;
  // Detaches every listener still registered.
  ~UiClientBase() override;

  // A null observer is ignored.
  void addObserver(IUiReflect* observer) override;
  UiClients& children() override { return children_; }
  // Only with items and the visible flag set.
  bool isVisible() const override;
  bool getSpareFlag() const override { return spareFlag_; }
  void setSpareFlag(bool flag) override { spareFlag_ = flag; }
  void spareHook() override {}
  uint64_t itemCount() const override { return children_.size(); }
  // The longest itemText, at least 1.
  size_t maxStringLength() const override;
  // A child hands acknowledgement to its parent, whose owner recomputes the conflicts; a client
  // without parent moves its count into the previous count and clears it.
  void acknowledgeWarnings() override;
  int32_t getWarnings() const override { return warnings_; }
  bool warningsChanged() const override { return warnings_ != previousWarnings_; }
  void setValue(const std::string& text, bool acknowledge) override;
  std::string getValue() const override { return value_; }
  IUiClient* getParent() const override { return parent_; }
  virtual void setVisible(bool visible) { visible_ = visible; }

  // Calls every listener's reflect in list order; a listener added meanwhile is called as well.
  void notifyListeners();
  // Takes every occurrence of the observer off the list and, when it was listed, detaches it.
  void removeObserver(IUiReflect* observer);
  // Publishes a new conflict count; the old one becomes the previous count.
  void setWarnings(int32_t count);
  // Read by the controls layer to find the clients that follow this one.
  const std::vector<IUiReflect*>& listeners() const { return listeners_; }

 private:
  // Keep a UiReflect observer's list of the clients that list it in step with ours.
  void noteObserved(IUiReflect* observer);
  void forgetObserved(IUiReflect* observer);

  IUiClient* parent_;
  std::vector<IUiReflect*> listeners_;
  bool visible_ = true;
  bool spareFlag_ = false;
  int32_t warnings_ = 0;
  int32_t previousWarnings_ = 0;
  UiClients children_;
  std::string value_;
};

class UiClientConcreteBase : public UiClientBase {
 public:
  explicit UiClientConcreteBase(IUiClient* parent) : UiClientBase(parent) {}

  int getUiType() const override { return kUiChoiceList; }
  std::string itemText(uint64_t) const override { return {}; }
  std::string getName() const override { return {}; }
  bool showsLabels() const override { return true; }
  int32_t selectedKey() const override { return 0; }
  void selectByKey(int32_t, bool) override {}
  void normaliseValue() override {}
  std::string getControlName() const override { return {}; }
};

}  // namespace Pelorvane
