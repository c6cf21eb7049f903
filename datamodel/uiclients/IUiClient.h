// One user-selectable setting of a configuration document (a choice list, a number, a button, a
// progress bar) or a group of them, described without any window. The document's controls layer
// turns each client into a control description and a data item and writes the user's choices
// back through setValue; clients observe one another so that a change re-evaluates the settings
// that depend on it. The clients of one document are used from one thread at a time; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "datamodel/uiclients/UiClients.h"

namespace Pelorvane {

class IUiReflect;

// Control kinds answered by getUiType; 2 and 3 belong to no client.
enum UiType : int {
  kUiChoiceList = 0,
  kUiEditBox = 1,
  kUiProgressBar = 4,
  kUiButton = 5,
};

// The control's name in the controls JSON: "combobox", "editbox", "progressbar", "button", else
// "unknown".
inline const char* controlTypeName(int uiType) {
  switch (uiType) {
    case kUiChoiceList:
      return "combobox";
    case kUiEditBox:
      return "editbox";
    case kUiProgressBar:
      return "progressbar";
    case kUiButton:
      return "button";
    default:
      return "unknown";
  }
}

class IUiClient {
 public:
  virtual ~IUiClient() = default;
  // Attaches the observer once; adding it again changes nothing.
  virtual void addObserver(IUiReflect* observer) = 0;
  virtual UiClients& children() = 0;
  virtual int getUiType() const = 0;
  virtual bool isVisible() const = 0;
  virtual bool getSpareFlag() const = 0;
  virtual void setSpareFlag(bool flag) = 0;
  virtual void spareHook() = 0;
  virtual uint64_t itemCount() const = 0;
  // Empty at or past itemCount.
  virtual std::string itemText(uint64_t index) const = 0;
  // The caption label's text and, for a group, the group's name.
  virtual std::string getName() const = 0;
  virtual bool showsLabels() const = 0;
  // Characters the control must offer, at least 1.
  virtual size_t maxStringLength() const = 0;
  virtual void acknowledgeWarnings() = 0;
  virtual int32_t getWarnings() const = 0;
  virtual bool warningsChanged() const = 0;
  // An empty text changes nothing; otherwise the (possibly corrected) text becomes the value,
  // warnings are acknowledged when asked, and the listeners are notified.
  virtual void setValue(const std::string& text, bool acknowledge) = 0;
  // For a list, the text of the selected item.
  virtual std::string getValue() const = 0;
  // The integer key of the value; what keys mean is the concrete client's.
  virtual int32_t selectedKey() const = 0;
  virtual void selectByKey(int32_t key, bool acknowledge) = 0;
  virtual void normaliseValue() = 0;
  // The client's unique key within its document.
  virtual std::string getControlName() const = 0;
  virtual IUiClient* getParent() const = 0;
  virtual bool isGroup() const { return false; }
};

}  // namespace Pelorvane
