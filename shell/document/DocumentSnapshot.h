// The reference a configuration document compares itself with to know whether it differs from
// what was loaded or last sent: every control's value and, for a gateway document, every row of
// its PGN and sentence tables. User-interface thread only, as the document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane::Quayset {

class DocumentControls;

struct N2kPgnRowSnapshot {
  bool is_rx = false;
  bool is_tx = false;
  int32_t tx_rate = 0;
  int32_t pgn = 0;
  bool operator==(const N2kPgnRowSnapshot&) const = default;
};

struct N183SentenceRowSnapshot {
  bool is_rx = false;
  bool is_tx = false;
  int32_t tx_rate = 0;
  std::string Formatter;
  bool operator==(const N183SentenceRowSnapshot&) const = default;
};

class DocumentSnapshot {
 public:
  // Appends the current state; clear() first to take a new reference.
  void take(DocumentControls& controls);
  void clear();
  // True when a value or a compared row differs, or a list grew past its reference.
  bool differs(DocumentControls& controls) const;

  const std::vector<std::string>& controlValues() const { return controlValueSnapshot_; }
  const std::vector<N2kPgnRowSnapshot>& n2kRows() const { return n2kRowSnapshot_; }
  const std::vector<N183SentenceRowSnapshot>& n183Rows() const { return n183RowSnapshot_; }

 private:
  std::vector<std::string> controlValueSnapshot_;
  std::vector<N2kPgnRowSnapshot> n2kRowSnapshot_;
  std::vector<N183SentenceRowSnapshot> n183RowSnapshot_;
};

}  // namespace Pelorvane::Quayset
