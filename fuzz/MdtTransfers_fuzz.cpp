// Arbitrary bytes as a sequence of MDT traffic (each a length byte, then that many bytes; a
// length of 0 lets 10 s pass): data blocks (RUV 0xC0) and replies (Start-Of-Transfer, End-Of-
// Transfer, the request's reply) into one MDT section. Checks: messages hold exactly the samples
// their header announces as far as the data reach, every value reads and the one past the end
// throws, and memory follows the bytes that arrived, not the sizes that were announced.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "commands/MdtSection.h"
#include "foundation/Tick.h"

namespace {

using Pelorvane::Fuzz::require;

struct Reader : Pelorvane::IMDT_MessageObserver_s {
  size_t bytesIn = 0;  // bytes of all data blocks so far
  void onMdtMessage(std::unique_ptr<Pelorvane::IMDT_Data> message) override {
    require(message != nullptr, "no message");
    Pelorvane::MdtDataHeader header{};
    message->header(header);
    const int count = message->count();
    require(count >= 0 && static_cast<uint64_t>(count) <= header.sampleCount, "sample count");
    require(static_cast<uint64_t>(count) <= bytesIn / 2 + 1, "more samples than bytes arrived");
    for (int i = 0; i < count; ++i) {
      (void)message->value(i);
      (void)message->rawValue(i);
    }
    bool threw = false;
    try {
      (void)message->value(count);
    } catch (const std::out_of_range&) {
      threw = true;
    }
    require(threw, "a value past the end did not throw");
    (void)message->channelId();
  }
  void onTransferAccepted() override {}
  void onMdtError(int code) override { require(code < 0, "an error that is no error code"); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pelorvane::setTickMs(1000);
  Pelorvane::MdtSection section;
  Reader first, second;
  section.addMdtObserver(&first);
  section.addMdtObserver(&second);
  size_t at = 0;
  while (at < size) {
    const size_t n = std::min<size_t>(data[at], size - at - 1);
    std::vector<uint8_t> bytes(data + at + 1, data + at + 1 + n);  // exact size
    at += 1 + n;
    if (n == 0) {
      Pelorvane::setTickMs(Pelorvane::getTickMs() + 10000);
      continue;
    }
    Pelorvane::PeloBuf_s frame{n, n, Pelorvane::getTickMs(), bytes.data()};
    if (bytes[0] == Pelorvane::kRuvMdtData) {
      first.bytesIn += n;
      second.bytesIn += n;
      section.onMdtData(frame);
    } else {
      section.onCommandReply(frame);
    }
    require(section.transferCount() <= 256, "more transfers than transfer IDs");
  }
  return 0;
}
