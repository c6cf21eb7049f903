/*
 * Picks the detail grid and the list texts of a message by its run-time type. Both functions must
 * cover the same message kinds, or a row could show texts and have no detail grid to open.
 */
#include "datamodel/MessageGridAdapters.h"

#include "datamodel/N183MsgGridAdapter.h"
#include "datamodel/N2KMsgGridAdapter.h"

namespace Pelorvane {

std::shared_ptr<IGrid> createGridAdapter(const IMessageObject& message) {
  if (const auto* n2k = dynamic_cast<const N2KMsg*>(&message)) {
    return std::make_shared<N2KMsgGridAdapter>(*n2k);
  }
  if (const auto* n183 = dynamic_cast<const N183Msg*>(&message)) {
    return std::make_shared<N183MsgGridAdapter>(*n183);
  }
  return nullptr;
}

bool messageListCellText(const IMessageObject& message, const std::string& column,
                         std::string& text) {
  if (const auto* n2k = dynamic_cast<const N2KMsg*>(&message)) {
    text = N2KMsgListViewGridTable::cellText(*n2k, column);
    return true;
  }
  if (const auto* n183 = dynamic_cast<const N183Msg*>(&message)) {
    text = N183MsgGridTableList::cellText(*n183, column);
    return true;
  }
  // The caller's text is left as it was.
  return false;
}

}  // namespace Pelorvane
