// Writes sample programming files into a folder: product firmware of several models, forms and
// ciphers, a bootloader and a boot-bootloader shell (for manual runs and the simulator), or with
// --seeds the plain contents of small files of every payload form (the fuzz corpus).
//   pvnp_fixtures <folder>
//   pvnp_fixtures --seeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "programming/testing/PvnpWriter.h"

namespace {

using namespace Pelorvane::Testing;

struct Sample {
  std::string name;
  FileSpec spec;
};

FileSpec product(uint8_t architecture, uint16_t version, uint16_t model, uint16_t subModel,
                 PayloadForm form, uint8_t cipher) {
  FileSpec spec;
  spec.image = productImage(architecture, version);
  spec.modelIds = {model};
  spec.subModelIds = {subModel};
  spec.form = form;
  spec.container = cipher;
  spec.stampOnLoad = form == PayloadForm::Elf2;
  return spec;
}

std::vector<Sample> folderSamples() {
  std::vector<Sample> samples = {
      {"KDF-1_2.100.pvnp", product(11, 2100, 14, 3, PayloadForm::Intel, 7)},
      {"KDF-1_2.200.pvnp", product(11, 2200, 14, 3, PayloadForm::Binary, 5)},
      {"JQA-1_1.100.pvnp", product(9, 1100, 24, 2, PayloadForm::Intel, 4)},
      {"OXV-2_2.050.pvnp", product(12, 2050, 44, 34, PayloadForm::Binary, 3)},
      {"Y4R-1_1.070.pvnp", product(14, 1070, 50, 13, PayloadForm::Elf2, 6)},
  };
  FileSpec boot;
  boot.image = bootloaderImage(11, 1950);
  boot.modelIds = {40};
  boot.container = 0;
  samples.push_back({"BLD-1_1.950.pvnp", boot});
  FileSpec shell;
  shell.image = bootBootloaderImage(11, 1000);
  shell.container = 7;
  samples.push_back({"BootBootloader-2_1.000.pvnp", shell});
  return samples;
}

// Small images, so that a fuzzer's mutations reach every part of the content.
std::vector<Sample> seedSamples() {
  std::vector<Sample> samples;
  const char* forms[] = {"intel", "binary", "elf2"};
  for (int i = 0; i < 3; ++i) {
    FileSpec spec = product(i == 2 ? 14 : 11, 2100, 14, 3, static_cast<PayloadForm>(i), 0);
    spec.image.codeSize = 0x280;
    spec.image.cvtOffset = 0x10;
    spec.container.reset();
    samples.push_back({std::string("product_") + forms[i], spec});
  }
  FileSpec boot;
  boot.image = bootloaderImage(9, 1950);
  boot.image.codeSize = 0x280;
  boot.image.cvtOffset = 0x10;
  boot.modelIds = {40};
  boot.form = PayloadForm::Binary;
  samples.push_back({"bootloader_binary", boot});
  return samples;
}

int write(const std::string& folder, const std::vector<Sample>& samples, bool plainContent) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  for (const Sample& s : samples) {
    const WrittenFile file = writeProgrammingFile(s.spec);
    const std::string path = folder + "/" + s.name;
    try {
      writeBytes(path, plainContent ? file.content : file.bytes);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && argv[1][0] != '-') return write(argv[1], folderSamples(), false);
  if (argc == 3 && std::string(argv[1]) == "--seeds") return write(argv[2], seedSamples(), true);
  std::fprintf(stderr, "usage: %s <folder> | --seeds <folder>\n", argv[0]);
  return 2;
}
