/*
 * Builds small programming files that fit the devices of the simulated example network. Both
 * public functions pass a model name and the simulator's own identifiers to writeFirmware(), which
 * fills a FileSpec, writes it into the folder and returns the path. As the identifiers come from
 * the simulator's constants, a change there reaches the files too.
 */
#include "programming/testbench/ExampleFirmware.h"

#include <cstdio>
#include <filesystem>

#include "programming/testing/PvnpWriter.h"
#include "simulator/ExampleNetwork.h"

namespace Pelorvane::Testing {
namespace {

std::string writeFirmware(const std::string& folder, const char* model, uint16_t modelId,
                          uint16_t subModelId, uint8_t architecture, uint16_t platform,
                          uint16_t version) {
  FileSpec spec;
  spec.image = productImage(architecture, version);
  spec.modelIds = {modelId};
  spec.subModelIds = {subModelId};
  spec.container = 0;
  spec.extraTags.emplace_back("platform_id", std::to_string(platform));
  // Must come before the write; a folder that already exists is no error, and missing parents are
  // made as well.
  std::filesystem::create_directories(folder);
  char name[48];
  // Version 2100 of TVY-1 becomes "TVY-1_2.100.pvnp"; the padding to three digits turns 2005 into
  // 2.005, not 2.5. The same model and version lead to the same path.
  std::snprintf(name, sizeof name, "%s_%u.%03u.pvnp", model, version / 1000u, version % 1000u);
  const std::string path = (std::filesystem::path(folder) / name).string();
  writeBytes(path, writeProgrammingFile(spec).bytes);
  return path;
}

}  // namespace

std::string writeExampleNodeFirmware(const std::string& folder, uint16_t version) {
  return writeFirmware(folder, "TVY-1", Simulator::kExampleNodeModel,
                       Simulator::kExampleNodeSubModel,
                       Simulator::exampleNodeBootloader().architecture,
                       Simulator::kExampleNodePlatform, version);
}

std::string writeExampleGatewayFirmware(const std::string& folder, uint16_t version) {
  return writeFirmware(folder, "KDF-1", Simulator::kExampleGatewayModel,
                       Simulator::kExampleGatewaySubModel,
                       Simulator::exampleGatewayBootloader().architecture,
                       Simulator::kExampleGatewayPlatform, version);
}

}  // namespace Pelorvane::Testing
