// The order in which a configuration tree becomes a device image: the top record of the database
// kind, the name and version records, then the blocks of the lists the kind carries (sentences,
// PGNs, analogue inputs), each written only when the tree holds the list.
#pragma once

#include <cstdint>
#include <string>

#include "configdb/IDBBuilder.h"

namespace Pelorvane {

class DBComponent;
class DBMemImage;

// One child block of the top record from the node (id, name) of the root: the records of that
// key its subtree writes. Nothing when the root has no such node.
void writeComponentRecords(DBMemImage& image, DBComponent& root, uint32_t id,
                           const std::string& name, uint32_t key, bool offsetTable);

// Renumbers the tree, then rewrites the whole image (0xFF, alignment 4) with the version record
// as given. The image's capacity must be set; a tree that does not fit throws -1396.
void composeDatabaseImage(DBMemImage& image, DBComponent& root, uint32_t kind,
                          const DBVersionInfo& version);

}  // namespace Pelorvane
