/*
 * Collects log lines from several threads and sets up a simulated gateway with a real serial
 * runtime connected to it. In SharedLog the overloads end in one locked append, and the queries
 * work on a copy taken under the same lock. UpgradeBench links the gateway to a path in its
 * temporary home, opens the runtime's connection on that path and fills a device record with the
 * gateway's ids. The file writers use those same ids, so product file, device record and installed
 * firmware agree.
 */
#include "programming/testbench/UpgradeBench.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "foundation/AppFolders.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "programming/ProgrammerFileManager.h"
#include "programming/testing/PvnpWriter.h"

namespace Pelorvane::Testing {
namespace {

// The image builders place a product for this number at 0x08004000 and end its flash at
// 0x08040000.
constexpr uint8_t kArchitecture = 9;

// Cuts the text at 1023 characters. It uses up `args`, so a caller must start a new list to format
// again.
std::string formatted(const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

}  // namespace

void SharedLog::logf(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  log(code, text, "");
}

void SharedLog::logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  log(0, text, "");
}

// The only place that appends. The detail text is dropped, so tests can't look for it.
void SharedLog::log(int32_t code, const std::string& text, const std::string&) {
  std::lock_guard lock(mutex_);
  lines_.push_back({code, text});
}

void SharedLog::log(const std::string& text) { log(0, text, ""); }

// Returns a copy, so a caller can walk it while the worker goes on logging.
std::vector<SharedLog::Line> SharedLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> SharedLog::texts() const {
  std::vector<std::string> all;
  for (const Line& line : lines()) all.push_back(line.text);
  return all;
}

bool SharedLog::has(const std::string& text) const {
  const auto all = texts();
  return std::find(all.begin(), all.end(), text) != all.end();
}

bool SharedLog::hasStart(const std::string& start) const {
  const auto all = texts();
  return std::any_of(all.begin(), all.end(),
                     [&](const std::string& t) { return t.rfind(start, 0) == 0; });
}

// Each search starts behind the previous match, so a text wanted twice needs two lines. With the
// log A, B, A, the list {A, A} is found and {B, B} is not. An empty list is true.
bool SharedLog::inOrder(const std::vector<std::string>& wanted) const {
  const auto all = texts();
  auto at = all.begin();
  for (const std::string& text : wanted) {
    at = std::find(at, all.end(), text);
    if (at == all.end()) return false;
    ++at;
  }
  return true;
}

UpgradeBench::UpgradeBench(uint16_t bootloaderVersion, uint16_t platform, uint32_t baud)
    : device_(Simulator::UpgradableGateway::personality(bootloaderVersion), platform),
      link_((home_.root() / "ttyQuayset0").string()),
      baud_(baud) {
  // The gateway must be behind the path before the connection below opens it.
  device_.linkAt(link_);
  runtime_ = createRuntime("Serial", kRuntimeSerial);
  if (runtime_->serialConnection()->open(link_, baud_) != 0) {
    // The destructor does not run when a constructor throws, so the runtime has to be destroyed
    // here.
    destroyRuntime(runtime_);
    throw std::runtime_error("UpgradeBench: the port did not open");
  }
  endPoint_ = runtime_->endPoint();
  deviceInfo_ = std::make_shared<NMEADeviceInfo>(false, false, true);
  DecodeHardwareInfo_s hardware{};
  hardware.ack.header.modelId = Simulator::UpgradableGateway::kModelId;
  hardware.ack.header.serialId = Simulator::UpgradableGateway::kSerial;
  hardware.modelSubId = Simulator::UpgradableGateway::kSubModelId;
  hardware.operatingMode = 4;
  deviceInfo_->applyHardwareInfo(hardware);
}

UpgradeBench::~UpgradeBench() {
  // Our share of the end point goes before the runtime it came from. The gateway and the home are
  // members and go after this body, the home last because it is declared first.
  endPoint_.reset();
  destroyRuntime(runtime_);
}

ImageSpec UpgradeBench::productSpec(uint16_t version, uint32_t seed) {
  ImageSpec image = productImage(kArchitecture, version);
  // The seed changes only the pattern bytes, so two images of one version can still differ in
  // content.
  image.patternSeed = seed;
  return image;
}

std::string UpgradeBench::writeProduct(uint16_t version, const std::vector<uint16_t>& platforms,
                                       uint32_t seed) {
  FileSpec spec;
  spec.image = productSpec(version, seed);
  spec.modelIds = {Simulator::UpgradableGateway::kModelId};
  spec.subModelIds = {Simulator::UpgradableGateway::kSubModelId};
  spec.container = 0;
  for (uint16_t id : platforms) spec.extraTags.emplace_back("platform_id", std::to_string(id));
  // Version and seed make the name, as in "HRB-1_2100_7.pvnp"; calls that differ only in their
  // platforms get the same path.
  const std::string path =
      (home_.root() / ("HRB-1_" + std::to_string(version) + "_" + std::to_string(seed) + ".pvnp"))
          .string();
  writeBytes(path, writeProgrammingFile(spec).bytes);
  return path;
}

void UpgradeBench::writeBootloaderPair(uint16_t platform, uint16_t version) {
  const auto [bootloaderName, shellName] = ProgrammerFileManager::fileNamePair(platform);
  if (bootloaderName.empty()) return;  // a platform without an update
  const std::filesystem::path folder = getFirmwareFolder();
  std::filesystem::create_directories(folder);
  FileSpec boot;
  boot.image = bootloaderImage(kArchitecture, version);
  boot.image.codeSize = 0x1800;  // fits the shell's storage
  // Moves the table towards the end of the smaller region. The last record, the name
  // configuration, starts at 0x1510 + 0x260 = 0x1770 and is 10 bytes long, so it still ends below
  // 0x1800.
  boot.image.cvtOffset = 0x1510;
  // Selects the 28-byte record without a MAC address, and with it table id 1 instead of 4.
  boot.image.bootInfo->record.variant = 1;
  boot.modelIds = {40};
  boot.container = 0;
  writeBytes((folder / bootloaderName).string(), writeProgrammingFile(boot).bytes);
  FileSpec shell;
  shell.image = bootBootloaderImage(kArchitecture, 1000);
  shell.container = 0;
  writeBytes((folder / shellName).string(), writeProgrammingFile(shell).bytes);
}

void UpgradeBench::installFirmware(uint16_t version, uint32_t seed) {
  ImageSpec spec = productSpec(version, seed);
  // The record's ids are 0xFFFF by default; installed firmware carries the gateway's own.
  spec.mainInfo->record.modelId = Simulator::UpgradableGateway::kModelId;
  spec.mainInfo->record.subModelId = Simulator::UpgradableGateway::kSubModelId;
  device().installFirmware(buildImage(spec));
}

// The gateway returns to the path first; then the connection, still open on the dead terminal, is
// closed and opened anew. Runtime and end point stay the same objects, so tasks holding the end
// point can go on using it.
void UpgradeBench::replug() {
  device_.replug();
  runtime_->serialConnection()->close();
  if (runtime_->serialConnection()->open(link_, baud_) != 0) {
    throw std::runtime_error("UpgradeBench: the port did not open again");
  }
}

}  // namespace Pelorvane::Testing
