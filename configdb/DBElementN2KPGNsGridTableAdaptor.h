// The gateway's PGN list as a grid table: columns "PGN", "Name", "Rx", "Tx", "Tx Period (ms)".
// A period of 65534 shows "Off" as 0 does.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "configdb/DBListGridTableAdaptor.h"

namespace Pelorvane {

class DBElementN2KPGN;

struct DBPgnRowTraits {
  using Element = DBElementN2KPGN;
  using JsonKey = uint32_t;
  static constexpr const char* kTableName = "DBElementN2KPGNsGridTableAdaptor";
  static constexpr const char* kGridName = "NMEA 2000 PGNs";
  static constexpr const char* kKeyColumn = "PGN";
  static constexpr bool kOffAt65534 = true;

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
  // "pgn" as a whole number; the JSON library's error naming the key for anything else.
  static JsonKey jsonKey(const nlohmann::json& row);
  static bool matches(const Element& e, const JsonKey& key);
};

class DBElementN2KPGNsGridTableAdaptor : public DBListGridTableAdaptor<DBPgnRowTraits> {
 public:
  using DBListGridTableAdaptor::DBListGridTableAdaptor;
};

}  // namespace Pelorvane
