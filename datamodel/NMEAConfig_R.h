// The property table of a device's NMEA 2000 configuration information (PGN 126998): installation
// descriptions 1 and 2, which can be edited, and the manufacturer information, as copied from the
// device at construction and shown only while the device's configuration information was asked
// for or read (states 4 to 6). A text made only of 0xFF bytes reads as empty.
// An edit of at most 70 characters is written on the serial discovery's scheduler: to the local
// gateway with its own command, whose reply the record takes; to a node behind it as a PGN 126208
// Command on PGN 126998, after which both discoveries read the physical device again. A longer
// text, or a device that no command reaches (one found over IP), is refused with a log line. Every
// outcome goes to the runtime manager's logger as a "Change" line with its code. Any thread; an
// edit returns at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "datamodel/PropertyTable.h"

namespace Pelorvane {
class IRouteHandler;
class NMEADeviceInfo;
}  // namespace Pelorvane

namespace Pelorvane::DIZozadAri {

class NMEAConfig_R : public PropertyTable {
 public:
  static constexpr size_t kMaxTextLength = 70;
  using Texts = std::array<std::string, 3>;

  // The three texts as a table made of the device now shows them.
  static Texts shownTexts(const NMEADeviceInfo& device);

  NMEAConfig_R(std::weak_ptr<RuntimeManager> runtimeManager,
               std::weak_ptr<IRouteHandler> routeHandler, std::shared_ptr<NMEADeviceInfo> device);

  // The text editor of rows 0 and 1 (not writable for an IP device); empty for row 2.
  std::string getCellMetaData(uint64_t row, uint64_t column) override;
  // Rows 0 and 1: the new installation description 1 or 2.
  void setCellMetaData(int row, int column, const std::string& text) override;

 protected:
  std::string valueText(uint64_t row) const override;
  bool isEditableRow(uint64_t row) const override { return row < 2; }

 private:
  const std::weak_ptr<RuntimeManager> runtimeManager_;
  const std::weak_ptr<IRouteHandler> routeHandler_;
  const std::shared_ptr<NMEADeviceInfo> device_;
  Texts texts_;
};

}  // namespace Pelorvane::DIZozadAri
