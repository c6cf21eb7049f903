#include "programming/testbench/ExampleFirmware.h"

#include <cstdio>
#include <filesystem>

#include "programming/testing/PvnpWriter.h"
#include "simulator/ExampleNetwork.h"

namespace Pelorvane::Testing {

std::string writeExampleNodeFirmware(const std::string& folder, uint16_t version) {
  FileSpec spec;
  spec.image = productImage(Simulator::exampleNodeBootloader().architecture, version);
  spec.modelIds = {Simulator::kExampleNodeModel};
  spec.subModelIds = {Simulator::kExampleNodeSubModel};
  spec.container = 0;
  spec.extraTags.emplace_back("platform_id", std::to_string(Simulator::kExampleNodePlatform));
  std::filesystem::create_directories(folder);
  char name[32];
  std::snprintf(name, sizeof name, "TVY-1_%u.%03u.pvnp", version / 1000u, version % 1000u);
  const std::string path = (std::filesystem::path(folder) / name).string();
  writeBytes(path, writeProgrammingFile(spec).bytes);
  return path;
}

}  // namespace Pelorvane::Testing
