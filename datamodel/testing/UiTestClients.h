// Small clients for tests of the UI client model: a list whose items a test sets, a group that
// lists children, an observer that counts what it is told, and the gateway's list items.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/uiclients/SelectListGeneric.h"
#include "datamodel/uiclients/UiClientBase.h"
#include "datamodel/uiclients/UiReflect.h"

namespace Pelorvane::Testing {

class ItemsClient : public UiClientConcreteBase {
 public:
  explicit ItemsClient(std::vector<std::string> items = {}, IUiClient* parent = nullptr,
                       std::string name = "Items", int uiType = kUiChoiceList)
      : UiClientConcreteBase(parent),
        items_(std::move(items)),
        name_(std::move(name)),
        uiType_(uiType) {}

  int getUiType() const override { return uiType_; }
  uint64_t itemCount() const override { return items_.size(); }
  std::string itemText(uint64_t index) const override {
    return index < items_.size() ? items_[index] : std::string();
  }
  std::string getName() const override { return name_; }
  std::string getControlName() const override { return name_ + "_ctl"; }
  std::vector<std::string>& items() { return items_; }

 private:
  std::vector<std::string> items_;
  std::string name_;
  int uiType_;
};

// A group of the analogue-input family: its children are the channel's clients.
class GroupClient : public UiClientConcreteBase {
 public:
  GroupClient(std::string name, std::string controlName)
      : UiClientConcreteBase(nullptr),
        name_(std::move(name)),
        controlName_(std::move(controlName)) {}
  bool isGroup() const override { return true; }
  std::string getName() const override { return name_; }
  std::string getControlName() const override { return controlName_; }

 private:
  std::string name_;
  std::string controlName_;
};

class RecordingReflect : public UiReflect {
 public:
  void reflect() override {
    ++reflects;
    if (onReflect) onReflect();
  }
  void attach(IUiClient* client) override {
    ++attaches;
    UiReflect::attach(client);
  }
  void detach() override {
    ++detaches;
    UiReflect::detach();
  }

  int reflects = 0;
  int attaches = 0;
  int detaches = 0;
  std::function<void()> onReflect;
};

// The gateway builder's baud-rate and P-code items (a blank before each text; the rate is its key).
inline void addGatewayListItems(SelectListGeneric& baud, SelectListGeneric& pcodes) {
  for (const uint32_t rate : {4800, 9600, 19200, 38400, 57600, 115200, 230400}) {
    baud.addItem(" " + std::to_string(rate), rate);
  }
  pcodes.addItem(" Permanently disabled", 0);
  pcodes.addItem(" Permanently enabled", 1);
  pcodes.addItem(" Temporarily active for Quayset", 2);
}

}  // namespace Pelorvane::Testing
