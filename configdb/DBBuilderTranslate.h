// The builder of the translating gateways (database kind 0x10001): sentence and PGN lists, the
// gateway's user-interface clients (base-configuration button, serial baud rate, P-code output,
// transmit-load estimate) and the list views that listen to it. Choosing a base configuration
// (a new translate type) applies its preset; type 0 keeps the lists as they are. One thread at a
// time; listeners are told on that thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "configdb/DBBuilder.h"
#include "configdb/TransmitLoad.h"
#include "datamodel/uiclients/SelectButton.h"
#include "datamodel/uiclients/SelectFollowers.h"

namespace Pelorvane {

class IGridObserver;

class DBBuilderTranslate : public DBBuilder {
 public:
  static constexpr const char* kDefaultName = "Pelorvane DB";

  // The exclusions are PGN-table indexes the PGN list leaves out besides the builder's own.
  DBBuilderTranslate(uint32_t type, const std::vector<int>& exclusions, uint32_t capacity);
  ~DBBuilderTranslate() override;

  // Recomputes the transmit-load estimate (after an edit of the lists).
  void updateTransmitLoad();
  // Not owned; told onDataChanged whenever the lists were rebuilt. Duplicates are not checked.
  void addListener(IGridObserver* listener);
  void removeListener(IGridObserver* listener);

  SelectButton& baseConfigurationButton() { return button_; }
  SelectBaudRate& baudRateList() { return baudRate_; }
  SelectPCodes& pCodeList() { return pCodes_; }
  TransmitLoad* transmitLoad() { return transmitLoad_.get(); }
  const std::set<uint32_t>& exclusions() const { return exclusions_; }

 protected:
  void onTranslateTypeChanged(uint32_t type) override;
  void createUiClients() override;
  void notifyListeners() override;

 private:
  std::vector<IGridObserver*> listeners_;
  SelectButton button_;
  SelectBaudRate baudRate_;
  SelectPCodes pCodes_;
  std::unique_ptr<TransmitLoad> transmitLoad_;
  std::set<uint32_t> exclusions_;
};

}  // namespace Pelorvane
