// Which builder, memory size and preset a device model gets, chosen by its translate type
// (DBTranslateType_e, 0 to 11), and the structure version older firmware needs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "configdb/IDBBuilder.h"

namespace Pelorvane {

inline constexpr uint32_t kDbTranslateTypeAnalogue = 9;
inline constexpr uint32_t kDbTranslateTypeLarge = 11;
inline constexpr uint32_t kDbLegacyStructureVersion = 21000;

// 9: the analogue builder "DefaultN2KAnlg"; 11: a translation builder of 16384 bytes; others up
// to 10: a translation builder of 8192 bytes. Above 11 throws -3. The exclusions (PGN-table
// indexes) go to a translation builder only.
std::unique_ptr<IDBBuilder> DBBuilderFactory(uint32_t type, const std::vector<int>& exclusions);

// The factory, then setSv with the structure version unless it is 0.
std::unique_ptr<IDBBuilder> createDbBuilder(uint32_t type, const std::vector<int>& exclusions,
                                            uint32_t structureVersion);

// 21000 (the legacy layout) for firmware older than 3.0, or, without a known firmware version
// (0, or 65535 and above), for the HRB (1) and JQA (3) families; else 0 (the current layout).
uint32_t legacyStructureVersion(float firmwareVersion, uint16_t family);

}  // namespace Pelorvane
