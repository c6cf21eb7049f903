// The grid that shows one received message in detail, made from the message itself, and the
// texts of its message-list row. The message libraries sit below the grid model, so the choice of
// grid by message kind is made here. Any thread; the message must not be changed meanwhile.
#pragma once

#include <memory>
#include <string>

#include "datamodel/IGrid.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {

// A new grid over a private copy of the message: N2KMsgGridAdapter for an N2KMsg,
// N183MsgGridAdapter for an N183Msg; empty for any other kind.
std::shared_ptr<IGrid> createGridAdapter(const IMessageObject& message);

// Row 0 of the message's "list" table in that column, without building the grid; false when the
// message kind has no grid.
bool messageListCellText(const IMessageObject& message, const std::string& column,
                         std::string& text);

}  // namespace Pelorvane
