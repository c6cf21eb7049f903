/*
 * Feeds a text progress bar from one JSON item: the range goes in first, then the position, and
 * the position read back from the bar picks the colour.
 */
#include "controls/PeloProgressCtrlMFC.h"

#include <nlohmann/json.hpp>

#include <string>

namespace WindowsLib {

bool PeloProgressCtrlMFC::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size) {
  return CTextProgressCtrl::Create(parent, id, pos, size, windowStyle());
}

bool PeloProgressCtrlMFC::acceptsNotification(unsigned, unsigned code) {
  return code == kNotifyTextChanged || code == kNotifyFocusLost;
}

void PeloProgressCtrlMFC::update(const nlohmann::json& item) {
  const int maximum = jsonKey(item, "max").get<int>();
  setRange32(jsonKey(item, "min").get<int>(), maximum);
  const int value = std::stoi(jsonKey(item, "value").get<std::string>());
  // Below the minimum the bar clamps to the minimum.
  setPos(std::min(value, maximum));
  // The colour follows the position the bar took, not the value sent: with "max" 100, a value of
  // 120 stops at 100 and shows yellow.
  const int position = getPos();
  setBarColour(position <= 95 ? kGreen : position <= 110 ? kYellow : kRed);
  setTextColour(*wxBLACK);
  setTextBarColour(*wxBLACK);
  setShowPercent(true);
  applyVisible(*this, item);
}

}  // namespace WindowsLib
