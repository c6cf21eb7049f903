// Programming files and memory images.
// - OpenIntelHexAes: opening a product file of about 1 MiB of Intel HEX in an AES (type 7)
//   container: read, decipher, CRC, parse, coalesce, classify. Target under 250 ms, with a heap
//   peak during the open under 4 times the file size (peak_over_file, counted by this program's
//   operator new from the start of the open).
// - ImageWalks: readPage, crc32Stm32 and matches over a 1 MiB image of 64 blocks with holes
//   between them. Target at least 200 MB/s each.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "programming/files/ProgrammingFile.h"
#include "programming/testing/PvnpWriter.h"

namespace {

std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

void noteAllocation(void* p) {
  if (p == nullptr) return;
  const int64_t now = liveBytes += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  noteAllocation(p);
  return p;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  liveBytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}

void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using namespace Pelorvane;

std::string writeHexFile(uint32_t recordSize, uint32_t codeSize) {
  char pattern[] = "/tmp/quayset-pvnp-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  Testing::FileSpec spec;
  spec.image = Testing::productImage(12);
  spec.image.codeSize = codeSize;
  spec.intel.recordSize = recordSize;
  spec.container = 7;
  const std::string path = dir + "/bench.pvnp";
  Testing::writeBytes(path, Testing::writeProgrammingFile(spec).bytes);
  return path;
}

// Arguments: data bytes per record, code size (chosen for a file of about 1 MiB).
void BM_OpenIntelHexAes(benchmark::State& state) {
  const std::string path =
      writeHexFile(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  const double fileSize = static_cast<double>(std::filesystem::file_size(path));
  double peakRatio = 0;
  for (auto _ : state) {
    ProgrammingFile file;
    peakBytes = liveBytes.load();
    const int64_t before = liveBytes.load();
    file.open(path, nullptr);
    peakRatio = std::max(peakRatio, static_cast<double>(peakBytes.load() - before) / fileSize);
    if (file.kind() != 3) state.SkipWithError("the file did not open as product firmware");
    benchmark::DoNotOptimize(file.memBlocks().blockCount());
  }
  state.counters["file_bytes"] = fileSize;
  state.counters["peak_over_file"] = peakRatio;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_OpenIntelHexAes)
    ->Args({16, 0x5B000})
    ->Args({32, 0x6A000})
    ->Unit(benchmark::kMillisecond);

constexpr uint32_t kBlocks = 64;
constexpr uint32_t kBlockSize = 16384;  // 64 x 16 KiB = 1 MiB
constexpr uint32_t kHole = 100;

MemBlocks holeyImage() {
  MemBlocks image;
  std::vector<uint8_t> bytes(kBlockSize);
  for (uint32_t b = 0; b < kBlocks; ++b) {
    for (uint32_t i = 0; i < kBlockSize; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + b);
    image.addBlock(0x08000000 + b * (kBlockSize + kHole), kBlockSize, bytes.data());
  }
  return image;
}

void BM_ReadPage(benchmark::State& state) {
  const MemBlocks image = holeyImage();
  const uint32_t pageSize = static_cast<uint32_t>(state.range(0));
  PeloBuf page(pageSize);
  const uint64_t end = uint64_t{image.highestAddress()} + 1;
  for (auto _ : state) {
    for (uint64_t a = image.lowestAddress(); a < end; a += pageSize) {
      const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(a + pageSize, end));
      benchmark::DoNotOptimize(image.readPage({static_cast<uint32_t>(a), last}, page));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (end - image.lowestAddress())));
}
BENCHMARK(BM_ReadPage)->Arg(256)->Arg(2048);

void BM_Crc32Stm32(benchmark::State& state) {
  const MemBlocks image = holeyImage();
  const uint32_t start = image.lowestAddress();
  const uint32_t end = image.highestAddress() + 1;
  for (auto _ : state) benchmark::DoNotOptimize(image.crc32Stm32(start, end));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (end - start)));
}
BENCHMARK(BM_Crc32Stm32);

void BM_Matches(benchmark::State& state) {
  const MemBlocks image = holeyImage();
  // The same bytes in quarter blocks, so the walk over the other image crosses block borders.
  MemBlocks other;
  std::vector<uint8_t> bytes(kBlockSize);
  for (uint32_t b = 0; b < kBlocks; ++b) {
    const uint32_t start = 0x08000000 + b * (kBlockSize + kHole);
    image.readBytes(start, bytes.data(), kBlockSize);
    for (uint32_t q = 0; q < 4; ++q) {
      other.addBlock(start + q * kBlockSize / 4, kBlockSize / 4, bytes.data() + q * kBlockSize / 4);
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(image.matches(other));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * kBlockSize);
}
BENCHMARK(BM_Matches);

}  // namespace
