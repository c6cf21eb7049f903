// The gateway's sentence list as a grid table: columns "Formatter", "Name", "Rx", "Tx",
// "Tx Period (ms)".
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "configdb/DBListGridTableAdaptor.h"

namespace Pelorvane {

class DBN183Sentence;

// The calls and constants that DBListGridTableAdaptor receives as its template argument to handle
// sentence rows. All members are static, so the state of a row, its change marks included, lives
// in the element passed in.
struct DBSentenceRowTraits {
  using Element = DBN183Sentence;
  using JsonKey = std::string;
  static constexpr const char* kTableName = "DBN183SentencesGridTableAdaptor";
  static constexpr const char* kGridName = "NMEA 0183 Sentences";
  // The same text as the JSON member that keyToJson writes and jsonKey reads; change them
  // together.
  static constexpr const char* kKeyColumn = "Formatter";
  static constexpr bool kOffAt65534 = false;

  static void collect(const DBBuilderTranslate& builder,
                      std::vector<std::shared_ptr<Element>>& rows);
  static std::string keyText(const Element& e);
  static std::string name(const Element& e);
  static bool rx(const Element& e);
  static bool tx(const Element& e);
  static uint32_t period(const Element& e);
  static void setRx(Element& e, bool on);
  static void setTx(Element& e, bool on);
  static void setPeriod(Element& e, uint32_t ms);
  static DBChangeMarks& marks(Element& e);
  static const DBChangeMarks& marks(const Element& e);
  static void keyToJson(const Element& e, nlohmann::json& out);
  // "Formatter" as a string.
  static JsonKey jsonKey(const nlohmann::json& row);
  // An exact, case-sensitive comparison with the text that keyText shows.
  static bool matches(const Element& e, const JsonKey& key);
};

// Adds only a name to the template; the inherited constructors take the same arguments.
class DBN183SentencesGridTableAdaptor : public DBListGridTableAdaptor<DBSentenceRowTraits> {
 public:
  using DBListGridTableAdaptor::DBListGridTableAdaptor;
};

}  // namespace Pelorvane
