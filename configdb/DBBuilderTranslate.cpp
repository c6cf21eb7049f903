/*
 * Keeps a gateway's lists, its selection clients and its listeners in step. The button is the hub:
 * the baud-rate list, the P-code list and the transmit-load estimate observe it, and a translate
 * type reaches it as text. A type change first settles the lists, then tells the listeners, and
 * sets the button last.
 */
#include "configdb/DBBuilderTranslate.h"

#include <algorithm>
#include <string>

#include "configdb/DBRecordKeys.h"
#include "configdb/LegacyStructure.h"
#include "datamodel/IGridObserver.h"

namespace Pelorvane {
namespace {

// Group functions, the steering command, binary AIS, weather and the rest of what no gateway
// translates.
std::set<uint32_t> translateExclusions() {
  // Both ends belong to a range, so a single PGN is written with equal ends.
  return pgnTableIndexes({{126208, 126208},
                          {127233, 127233},
                          {129792, 129792},
                          {129796, 129796},
                          {129800, 129800},
                          {130052, 130054},
                          {130064, 130074},
                          {130581, 130581}});
}

}  // namespace

DBBuilderTranslate::DBBuilderTranslate(uint32_t type, const std::vector<int>& exclusions,
                                       uint32_t capacity)
    : DBBuilder(kDbKindTranslate, type, capacity),
      button_("Choose a new base configuration", 1),
      baudRate_("Serial Baud Rate", &button_),
      pCodes_("ZVR P-Codes", &button_),
      exclusions_(translateExclusions()) {
  // The set has to be complete before buildTree receives it. Negative indexes are dropped, because
  // the cast would turn -1 into 4294967295.
  for (int index : exclusions) {
    if (index >= 0) exclusions_.insert(static_cast<uint32_t>(index));
  }
  setDatabaseName(kDefaultName);
  buildTree(&exclusions_);
}

DBBuilderTranslate::~DBBuilderTranslate() {
  // Emptied first, so that a notification raised during the teardown reaches no listener.
  listeners_.clear();
  destroyTree();
  transmitLoad_.reset();
}

void DBBuilderTranslate::createUiClients() {
  // Filling only an empty list keeps a repeated call from adding the rates twice.
  if (baudRate_.itemCount() == 0) {
    for (int rate : {4800, 9600, 19200, 38400, 57600, 115200, 230400}) {
      std::string text(1, ' ');
      text += std::to_string(rate);
      baudRate_.addItem(text, static_cast<uint32_t>(rate));
    }
  }
  button_.addObserver(&baudRate_);
  if (pCodes_.itemCount() == 0) {
    pCodes_.addItem(" Permanently disabled", 0);
    pCodes_.addItem(" Permanently enabled", 1);
    pCodes_.addItem(" Temporarily active for Quayset", 2);
  }
  button_.addObserver(&pCodes_);
  transmitLoad_ = std::make_unique<TransmitLoad>("Estimated NMEA 0183 Transmit Load", 3, 0, 200,
                                                 &baudRate_, &button_, this);
  // The list names the replaced client no longer.
  ownUiClients().clear();
  ownUiClients().add(&button_);
  ownUiClients().add(transmitLoad_.get());
  button_.setValue(std::to_string(getTranslateType()), true);
  baudRate_.addObserver(transmitLoad_.get());
  button_.addObserver(transmitLoad_.get());
  transmitLoad_->reflect();
}

void DBBuilderTranslate::onTranslateTypeChanged(uint32_t type) {
  if (type != 0) {
    applyPreset();
  } else {
    baudRate_.selectDefaultItem();
    pCodes_.selectDefaultItem();
    clearChangeMarks();
  }
  notifyListeners();
  button_.setValue(std::to_string(type), true);
}

void DBBuilderTranslate::notifyListeners() {
  // A listener may add or remove listeners while it is told.
  const std::vector<IGridObserver*> listeners = listeners_;
  // A listener removed during the round is still called in it and must live until the round ends;
  // one added is first told in the next.
  for (IGridObserver* listener : listeners) listener->onDataChanged();
}

void DBBuilderTranslate::updateTransmitLoad() {
  // The estimate is null until createUiClients has run; until then there is nothing to recompute.
  if (transmitLoad_) transmitLoad_->reflect();
}

void DBBuilderTranslate::addListener(IGridObserver* listener) { listeners_.push_back(listener); }

void DBBuilderTranslate::removeListener(IGridObserver* listener) {
  // Erases every entry of that pointer, so one call also undoes a double registration.
  std::erase(listeners_, listener);
}

}  // namespace Pelorvane
