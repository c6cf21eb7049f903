// What changed a PGN's or sentence's settings since the marks were last cleared: the user in the
// list grid, or the device's enable list when it was read.
#pragma once

namespace Pelorvane {

struct DBChangeMarks {
  bool rxEdited = false;
  bool txEdited = false;
  bool periodEdited = false;
  bool rxFromList = false;
  bool txFromList = false;
  bool periodFromList = false;

  void clearEdits() { rxEdited = txEdited = periodEdited = false; }
  void clearList() { rxFromList = txFromList = periodFromList = false; }
};

}  // namespace Pelorvane
