/*
 * Builds the example network in a fixed order: first the gateway's identity, hardware, bootloader
 * and NAME, then three nodes, then the stored configuration and bootloader of the two panel
 * gateways. Node defaults come from node(), and panelGateway() adds a mode and hardware
 * information to them.
 */
#include "simulator/ExampleNetwork.h"

#include <string>

namespace Pelorvane::Simulator {
namespace {

constexpr uint16_t kConvertMode = 4;

BusNode node(uint8_t address, uint64_t name, uint16_t modelId, const char* model) {
  BusNode n;
  n.address = address;
  n.name = name;
  n.modelId = modelId;
  // Address 35 gives serial number 2000035 and serial code "0035".
  n.serialId = 2000000u + address;
  n.product.modelId = model;
  n.product.serialCode = "00" + std::to_string(address);
  return n;
}

// A TVY-1 answers for its own mode: the gateway's would be one its model does not have.
BusNode panelGateway(uint8_t address, uint64_t name) {
  BusNode n = node(address, name, kExampleNodeModel, "TVY-1");
  n.ownMode = true;
  n.operatingMode = kConvertMode;
  GatewayHardwareInfo hardware;
  hardware.bootloaderVersion = kExampleNodeBootloader;
  hardware.applicationVersion = kExampleNodeFirmware;
  hardware.modelSubId = kExampleNodeSubModel;
  n.hardware = hardware;
  n.product.softwareVersion = "1.950,2.031";
  return n;
}

}  // namespace

void setUpExampleNetwork(NetworkGateway& gateway, uint16_t operatingMode) {
  gateway.setIdentity(kExampleGatewayModel, 1000001);
  gateway.setOperatingMode(operatingMode);
  // Starts from the gateway's present values, so fields not set here keep theirs.
  GatewayHardwareInfo hardware = gateway.hardwareInfo();
  hardware.bootloaderVersion = exampleGatewayBootloader().bootloaderVersion;
  hardware.applicationVersion = kExampleGatewayFirmware;
  hardware.modelSubId = kExampleGatewaySubModel;
  gateway.setHardwareInfo(hardware);
  GatewayProductInfo product;
  product.softwareVersion = "1.950,2.031";  // bootloader, firmware
  gateway.setProductInfo(product);
  gateway.addGatewayBootloader(exampleGatewayBootloader(), kExampleGatewayPlatform);
  GatewayState state = gateway.state();
  // The NAME goes in lowest byte first: identity 0x1001 puts 0x01 in name[0] and 0x10 in name[1].
  for (int i = 0; i < 8; ++i) state.name[i] = static_cast<uint8_t>(kExampleGatewayName >> (8 * i));
  state.currentAddress = kExampleGatewayAddress;
  gateway.setState(state);
  gateway.addBusNode(panelGateway(35, exampleName(0x2035, 273, 140, 40)));
  gateway.addBusNode(node(36, exampleName(0x2036, 381, 140, 40), 14, "Depth 9"));
  gateway.addBusNode(panelGateway(37, exampleName(0x2037, 273, 160, 50)));
  // Node 36 gets neither a configuration sector nor a bootloader. These addresses must match the
  // panel gateways added above and the list in exampleTrafficSources().
  for (uint8_t address : {35, 37}) {
    gateway.withNodeStore(address, [](ProgramStore& store) {
      store.setSector(kExampleConfigSector, exampleNodeConfiguration());
    });
    gateway.addNodeBootloader(address, exampleNodeBootloader(), kExampleNodePlatform);
  }
}

BootPersonality exampleNodeBootloader() {
  BootPersonality p = bootV4Personality();
  p.bootloaderVersion = kExampleNodeBootloader;
  return p;
}

BootPersonality exampleGatewayBootloader() { return exampleNodeBootloader(); }

std::vector<uint8_t> exampleTrafficSources() { return {35, 37}; }

}  // namespace Pelorvane::Simulator
