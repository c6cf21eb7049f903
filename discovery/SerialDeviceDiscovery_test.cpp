// Serial discovery end to end: the simulated gateway and its bus on a pseudo-terminal, the real
// serial port and runtime, and a discovery clock the test moves tick by tick.
#include "discovery/SerialDeviceDiscovery.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "discovery/testing/NetworkFixture.h"

namespace Pelorvane::Discovery {
namespace {

using namespace testing;
using Simulator::GatewayDevice;
using Simulator::IsoAnswer;

// Callbacks arrive on the discovery thread or on the thread calling into discovery, while the test
// reads from its own. Every field is therefore touched under mutex_, and the getters return copies
// rather than references.
class RecordingObserver : public ISerialDeviceDiscoveryObserver {
 public:
  void onSerialDevicesChanged() override {
    std::lock_guard lock(mutex_);
    ++changes_;
    // A default-constructed thread id equals no running thread, so nothing is counted here until
    // watchThisThread() has been called.
    if (std::this_thread::get_id() == watched_) ++watchedChanges_;
  }
  void onLocalOperatingMode(uint32_t mode, uint32_t modelId) override {
    std::lock_guard lock(mutex_);
    // Repeats are kept in order of arrival, so comparing the whole list also shows that an
    // unchanged mode was not told twice.
    modes_.emplace_back(mode, modelId);
  }
  size_t changes() {
    std::lock_guard lock(mutex_);
    return changes_;
  }
  // Counts the changes told on the calling thread from now on.
  void watchThisThread() {
    std::lock_guard lock(mutex_);
    watched_ = std::this_thread::get_id();
    watchedChanges_ = 0;
  }
  size_t watchedChanges() {
    std::lock_guard lock(mutex_);
    return watchedChanges_;
  }
  std::vector<std::pair<uint32_t, uint32_t>> modes() {
    std::lock_guard lock(mutex_);
    return modes_;
  }

 private:
  std::mutex mutex_;
  size_t changes_ = 0;
  std::thread::id watched_;
  size_t watchedChanges_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> modes_;
};

// The clock, the gateway and the runtime come from the base fixture. Base members are constructed
// first, so the clock already exists when `discovery` takes its reference.
class SerialDiscoveryTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    discovery.setRuntime(runtime);
    discovery.addObserver(&observer);
  }
  void TearDown() override {
    // Discovery has to be stopped before the runtime is unbound, and unbound before the base
    // fixture takes its parts down. stop() does nothing when not started, so a test may have
    // stopped discovery itself.
    discovery.stop();
    discovery.setRuntime(nullptr);
    NetworkFixture::TearDown();
  }
  // Starts discovery and lets its first tick (the gateway's probe) finish.
  void startDiscovery() {
    discovery.start();
    // The thread waits only after a tick's work, so its first wait means that the first tick is
    // done. A failed ASSERT here leaves this helper only, not the test that called it.
    ASSERT_TRUE(clock.waitForWaits(1));
    // The clock moves only when the test moves it, so this is also the time of the first probe;
    // later offsets are counted from it.
    startMs = nowMs();
    sync();
  }
  std::shared_ptr<NMEADeviceInfo> device(uint64_t name) {
    return discovery.networkInfo().map().findDevice(name);
  }
  // Hardware information is left out because a node of another maker never gets any;
  // nodesIdentified() asks for it separately.
  bool identified(uint64_t name) {
    auto d = device(name);
    return d && d->isIdentified() && d->getProductInfoState() == kItemValid &&
           d->getConfigInfoState() == kItemValid;
  }
  bool nodesIdentified() {
    // The order matters: identified() is false for a NAME without a record, so the hardware check
    // dereferences the maker's node only after a record was found.
    return identified(kMakerNode) && identified(kOtherNode) &&
           device(kMakerNode)->getHardwareInfoState() == kItemValid;
  }

  // Members are destroyed in reverse order, so the observer goes before the discovery that still
  // holds its pointer. TearDown has stopped discovery by then.
  SerialDeviceDiscovery discovery{clock};
  RecordingObserver observer;
  uint32_t startMs = 0;
};

// The checks up to the first tickUntil look at what the first tick alone brings, with the clock
// unmoved: the whole gateway record, the subscription and the claim request. The nodes need
// further ticks, because their information is asked for by paced ISO Requests.
TEST_F(SerialDiscoveryTest, FindsTheGatewayAndTheNodesBehindIt) {
  addNodes();
  startDiscovery();
  std::shared_ptr<NMEADeviceInfo> local = device(kGatewayName);
  ASSERT_TRUE(local) << "the gateway is probed on the first tick";
  EXPECT_EQ(local->getDeviceKey(), std::to_string(kGatewayName) + ",Local");
  EXPECT_EQ(local->getSourceAddress(), kGatewayAddress);
  EXPECT_EQ(local->getN2kState(), kItemValid);
  EXPECT_EQ(local->getProductInfoState(), kItemValid);
  EXPECT_EQ(local->getConfigInfoState(), kItemValid);
  EXPECT_EQ(local->getHardwareInfoState(), kItemValid);
  EXPECT_EQ(local->getConfigText(2), "Quayset test rig");
  auto settings = local->getSharedSettings();
  ASSERT_TRUE(settings);
  {
    // The settings are shared with the discovery thread and read under their own mutex. The inner
    // block releases it before the record's getters are called again.
    std::lock_guard lock(settings->mutex);
    EXPECT_TRUE(settings->baudRateValid);
    EXPECT_EQ(settings->baudRate, 38400u) << "the stored rate, not the session's";
    EXPECT_TRUE(settings->portPCodesValid);
    EXPECT_EQ(settings->portPCodes, (std::vector<uint8_t>{1, 0, 2, 1}));
  }
  EXPECT_EQ(local->getBaudRateState(), kItemValid);
  EXPECT_EQ(local->getPortPCodesState(), kItemValid);
  EXPECT_TRUE(discovery.isSubscribed());
  EXPECT_TRUE(discovery.isLocalRxAll());
  EXPECT_EQ(isoRequestsTo(60928, 255).size(), 1u) << "the bus is asked to claim at once";

  ASSERT_TRUE(tickUntil([&] { return nodesIdentified(); }));
  EXPECT_EQ(device(kMakerNode)->getHardwareInfo().getModelId(), kMakerNodeModel);
  EXPECT_EQ(device(kOtherNode)->getHardwareInfoState(), kItemUnknown) << "another maker's node";
  EXPECT_GE(gateway.nodeRequestCount(35), 1u);
  EXPECT_EQ(gateway.nodeRequestCount(36), 0u) << "no command reached the other maker's node";
  EXPECT_EQ(device(kOtherNode)->getConfigText(2), "Another maker");

  // Configuration information is asked for only once the product information was valid, and
  // the product information came at the first request.
  for (uint8_t address : {35, 36}) {
    const auto product = isoRequestsTo(126996, address);
    const auto config = isoRequestsTo(126998, address);
    ASSERT_EQ(product.size(), 1u);
    ASSERT_EQ(config.size(), 1u);
    EXPECT_GT(config[0].atMs, product[0].atMs);
  }
  // One queued request in flight at a time.
  std::vector<Simulator::IsoRequestSeen> queued;
  for (const auto& r : gateway.isoRequests()) {
    // Claim requests to the whole bus are left out because they are not part of the one-at-a-time
    // queue. What remains mixes both nodes and both kinds of information, so the spacing is
    // checked across nodes too.
    if (!(r.pgn == 60928 && r.destination == 255)) queued.push_back(r);
  }
  // Two nodes with one product and one configuration request each make four.
  ASSERT_GE(queued.size(), 4u);
  for (size_t i = 1; i < queued.size(); ++i) {
    // Ticks are 100 ms apart, so more than 200 ms means that the next request leaves on the third
    // tick after the previous one at the earliest.
    EXPECT_GT(queued[i].atMs - queued[i - 1].atMs, 200u) << i;
  }
  EXPECT_GT(observer.changes(), 0u);
  // Probes that read mode 2 again add no entry: only a change is told.
  EXPECT_EQ(observer.modes(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, kGatewayModel}}));

  // Requests of other parts go out on the next tick; engine hours are taken in.
  discovery.queueIsoRequest(126464, 35);
  tick();
  EXPECT_EQ(device(kMakerNode)->getTxPgnList(), (std::vector<uint32_t>{127488, 127489}));
  EXPECT_EQ(device(kMakerNode)->getRxPgnList(), (std::vector<uint32_t>{59904, 126208}));
  ASSERT_TRUE(gateway.sendEngineHours(35, 1, 3600));
  // sync() is enough without a tick: received messages reach the model on the runtime's receive
  // thread, not through the discovery tick.
  sync();
  ASSERT_EQ(device(kMakerNode)->getParameters().size(), 1u);
  EXPECT_EQ(device(kMakerNode)->getParameters()[0]->getName(), "1");
}

// Sets two ways of failing side by side. Silence is met with repeats until the fifth send, and the
// item stays requested; a negative acknowledgement makes the item failed. Neither node gets as far
// as the configuration request, which needs valid product information first.
TEST_F(SerialDiscoveryTest, RequestsArePacedRepeatedAndGivenUp) {
  addNodes();
  gateway.setIsoAnswer(36, 126996, IsoAnswer::kSilent);
  gateway.setIsoAnswer(35, 126996, IsoAnswer::kNegativeAck);
  startDiscovery();
  ASSERT_TRUE(tickUntil([&] { return isoRequestsTo(126996, 36).size() == 5; }));
  const uint32_t fifthMs = isoRequestsTo(126996, 36).back().atMs;
  // Repeats come a little over two seconds apart, so 40 seconds of further ticks leave ample room
  // for a sixth send to show up if there were one.
  ASSERT_TRUE(tickUntil([&] { return nowMs() >= fifthMs + 40000; }));

  const auto silent = isoRequestsTo(126996, 36);
  ASSERT_EQ(silent.size(), 5u) << "five sends, then none";
  for (size_t i = 1; i < silent.size(); ++i) {
    EXPECT_GT(silent[i].atMs - silent[i - 1].atMs, 2000u) << i;
  }
  EXPECT_TRUE(isoRequestsTo(126998, 36).empty());
  EXPECT_EQ(device(kOtherNode)->getProductInfoState(), kItemRequested);
  EXPECT_EQ(device(kMakerNode)->getProductInfoState(), kItemFailed) << "refused";
  EXPECT_TRUE(isoRequestsTo(126998, 35).empty());
}

TEST_F(SerialDiscoveryTest, WithoutNodesTheBusIsAskedToClaimEveryThreeSeconds) {
  startDiscovery();
  // Ten seconds take in the requests at 0, 3100, 6200 and 9300 ms and end before the next one at
  // 12400, even if the last step is a rest of 11 ticks.
  ASSERT_TRUE(tickUntil([&] { return nowMs() >= startMs + 10000; }));
  std::vector<uint32_t> offsets;
  for (const auto& r : isoRequestsTo(60928, 255)) offsets.push_back(r.atMs - startMs);
  // The tick after 3000 ms had passed since the previous request.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 3100, 6200, 9300}));
  // With no nodes known there is nobody to address, so the bus-wide claim requests are all that
  // was sent.
  EXPECT_EQ(isoRequestsTo(60928, 255).size(), gateway.isoRequests().size());
}

TEST_F(SerialDiscoveryTest, FollowsTheGatewaysOperatingMode) {
  addNodes();
  startDiscovery();
  ASSERT_TRUE(tickUntil([&] { return nodesIdentified(); }));
  // Taken once everything is settled. The comparisons at the end use these counts to show that
  // leaving mode 2 and coming back caused no second full probe.
  const size_t canRequests = gateway.requestCount(0x42);
  const size_t productRequests = gateway.requestCount(GatewayDevice::kProductInfo);
  const size_t nodeRequests = gateway.nodeRequestCount(0x23);

  gateway.setOperatingMode(4);
  // Discovery learns of a mode set on the gateway only by probing, and while the gateway answers
  // the next probe is at most 11 ticks away.
  ticks(SerialDeviceDiscovery::kTicksAfterAnswer + 1);  // one probe period
  EXPECT_FALSE(discovery.isSubscribed());
  EXPECT_FALSE(discovery.isLocalRxAll());
  EXPECT_EQ(discovery.networkInfo().map().getCount(), 1u) << "only the gateway is left";
  EXPECT_TRUE(device(kGatewayName));
  DecodeCANConfig_s can;
  // 0x23 is 35, the maker's node. In mode 4 the command comes back as a timeout, and the node's
  // unchanged request count further down shows that it never got there.
  EXPECT_EQ(discovery.getScheduler()->fetchCANConfig(0x23, can), ZVR_COMMAND_TIMEOUT);
  const auto pending = discovery.networkInfo().map().pendingRequests();
  ASSERT_EQ(pending.size(), 1u);
  // The claim request stays pending in the model while the mode passes no traffic, and goes out
  // after the return to mode 2.
  EXPECT_EQ(pending[0].destination(), 255);
  const size_t isoCount = gateway.isoRequests().size();
  // At least 4000 ms, longer than the 3000 ms after which an empty network is asked to claim
  // again, so a repeat would be seen if mode 4 let it out.
  ticks(40);
  EXPECT_EQ(gateway.isoRequests().size(), isoCount) << "nothing goes out while in mode 4";
  EXPECT_EQ(gateway.nodeRequestCount(0x23), nodeRequests);

  gateway.setOperatingMode(2);
  ticks(SerialDeviceDiscovery::kTicksAfterAnswer + 1);
  EXPECT_TRUE(discovery.isSubscribed());
  EXPECT_TRUE(discovery.isLocalRxAll());
  EXPECT_GT(isoRequestsTo(60928, 255).size(), 1u) << "claims asked for again";
  // The nodes' records were dropped in mode 4, so they have to claim and be read from the start.
  ASSERT_TRUE(tickUntil([&] { return nodesIdentified(); }));

  EXPECT_EQ(observer.modes(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                  {2, kGatewayModel}, {4, kGatewayModel}, {2, kGatewayModel}}))
      << "told once per change";
  EXPECT_EQ(gateway.requestCount(0x42), canRequests) << "the same gateway: only its mode is read";
  EXPECT_EQ(gateway.requestCount(GatewayDevice::kProductInfo), productRequests);
  // The start and the two mode changes account for three probes; the 40 ticks in mode 4 bring
  // more, at one every 11 ticks.
  EXPECT_GT(gateway.requestCount(GatewayDevice::kOperatingMode), 3u);
}

// kMaxBootloaderHolds is 3: the first three probes each end in a hold of kBootloaderHoldOffMs, and
// the fourth goes on to identify the gateway in spite of the same answer.
TEST_F(SerialDiscoveryTest, AGatewayInItsBootloaderHoldsDiscoveryOffThreeTimes) {
  gateway.answerOperatingModeAs(55, 4);
  startDiscovery();
  std::vector<uint32_t> probeOffsets{0};
  ASSERT_EQ(gateway.requestCount(GatewayDevice::kOperatingMode), 1u);
  while (probeOffsets.size() < 4) {
    // Bounds the loop at twice the 15000 ms expected, should a probe never come.
    ASSERT_LT(nowMs() - startMs, 30000u);
    // True only right after a probe, before the clock has moved on, so the held state is examined
    // once per hold: at 0, 5000 and 10000 ms. The loop ends at the fourth probe without looking
    // again.
    if (probeOffsets.size() == gateway.requestCount(GatewayDevice::kOperatingMode) &&
        nowMs() == startMs + probeOffsets.back()) {
      // Held: another thread's command is skipped, its reply left all-ones.
      ASSERT_TRUE(discovery.getScheduler()->isBusy());
      DecodeCANConfig_s can;
      EXPECT_EQ(discovery.getScheduler()->fetchCANConfig(254, can), ZVR_STREAM_CLOSED);
      EXPECT_EQ(can.currentAddress, 0xFF);
      EXPECT_FALSE(device(kGatewayName));
    }
    tick();
    if (gateway.requestCount(GatewayDevice::kOperatingMode) > probeOffsets.size()) {
      probeOffsets.push_back(nowMs() - startMs);
    }
  }
  // Each hold lasts 5000 ms; the probe runs on the first tick after it.
  EXPECT_EQ(probeOffsets, (std::vector<uint32_t>{0, 5000, 10000, 15000}));
  EXPECT_EQ(gateway.requestCount(0x42), 1u) << "the fourth answer leads to the full probe";
  EXPECT_TRUE(device(kGatewayName));
}

TEST_F(SerialDiscoveryTest, ProbesEveryEleventhTickWhileAnsweredAndFullyForANewGateway) {
  startDiscovery();
  std::vector<uint32_t> probes{0};
  // Ticks until `count` probes have been seen in all and notes the clock at each. `probes` is
  // captured by reference, so successive calls extend one list.
  const auto tickToProbe = [&](size_t count) {
    return tickUntil([&] {
      if (gateway.requestCount(GatewayDevice::kOperatingMode) > probes.size()) {
        probes.push_back(nowMs() - startMs);
      }
      return probes.size() >= count;
    });
  };
  ASSERT_TRUE(tickToProbe(3));
  // Set between two probes, so the fourth, at 2200 + 1100 = 3300 ms, is the refused one. It still
  // counts, since the gateway counts requests, not answers. After it the pause is 31 ticks: 3300 +
  // 3100 = 6400 ms.
  gateway.setAnswer(GatewayDevice::kOperatingMode, Simulator::GatewayAnswer::kDeviceError);
  ASSERT_TRUE(tickToProbe(4));
  gateway.setAnswer(GatewayDevice::kOperatingMode, Simulator::GatewayAnswer::kReply);
  ASSERT_TRUE(tickToProbe(5));
  // Answered: the next probe 11 ticks on; refused: 31 ticks on.
  EXPECT_EQ(probes, (std::vector<uint32_t>{0, 1100, 2200, 3300, 6400}));
  EXPECT_EQ(gateway.requestCount(0x42), 1u) << "the same gateway is only asked for its mode";

  // The model stays the same; a serial number that differs by one is enough to be taken as a new
  // gateway.
  gateway.setIdentity(kGatewayModel, kGatewaySerial + 1);  // another gateway on the port
  ASSERT_TRUE(tickToProbe(6));
  EXPECT_EQ(gateway.requestCount(0x42), 2u) << "probed fully";
  EXPECT_TRUE(device(kGatewayName));
}

// A gateway with new firmware keeps its serial and model, so only a re-query of it (as after its
// firmware change) has it identified again, with the version it now runs.
TEST_F(SerialDiscoveryTest, ARequeriedGatewayIsIdentifiedAgainWithTheFirmwareItNowRuns) {
  Simulator::GatewayProductInfo product = gateway.productInfo();
  product.softwareVersion = "1.950,2.031";  // bootloader, firmware
  gateway.setProductInfo(product);
  startDiscovery();
  ASSERT_TRUE(device(kGatewayName));
  // The firmware is the part after the comma, read without its point: "2.031" becomes 2031.
  ASSERT_EQ(device(kGatewayName)->getProductInfo().getFirmwareVersion(), 2031u);
  Simulator::GatewayHardwareInfo hardware = gateway.hardwareInfo();
  hardware.applicationVersion = 2100;
  gateway.setHardwareInfo(hardware);
  product.softwareVersion = "1.950,2.100";
  gateway.setProductInfo(product);
  const size_t probes = gateway.requestCount(GatewayDevice::kOperatingMode);
  ASSERT_TRUE(tickUntil([&] { return gateway.requestCount(GatewayDevice::kOperatingMode) > probes; }));
  EXPECT_EQ(device(kGatewayName)->getProductInfo().getFirmwareVersion(), 2031u)
      << "a probe of the same gateway asks only its mode";

  discovery.requeryDevice(kGatewayName);
  ASSERT_TRUE(tickUntil([&] {
    auto local = device(kGatewayName);
    // The record is looked up afresh on every pass, because identifying again may replace it; a
    // pass that finds none simply waits on.
    return local && local->getProductInfo().getFirmwareVersion() == 2100;
  }));
  EXPECT_EQ(device(kGatewayName)->getHardwareInfo().getReply().applicationVersion, 2100u);
  EXPECT_EQ(gateway.requestCount(0x42), 2u) << "probed fully once more";
}

// Instances written to the gateway change its NAME (and may move it to another address), which no
// claim of its own brings: asked to, the next probe reads its identity again and the gateway's
// record is one under what it reads, with everything read anew; the nodes behind it and their
// records stay as they were. The same identity read back (a value the gateway refused) changes
// nothing, and a read that fails is made again at the next probe.
TEST_F(SerialDiscoveryTest, AGatewaysIdentityReadAgainBringsItsNewNameAndKeepsTheNodes) {
  struct Case {
    const char* what;
    int byte;  // of the NAME, least significant first
    // Only the bits of `mask` are replaced. With mask 0x0F and value 3, a byte 0xC0 would become
    // 0xC3, so the upper half of byte 7 stays as it was.
    uint8_t mask;
    uint8_t value;
    uint8_t address;
    bool readFailsOnce;
  };
  // The cases build on each other: each starts from the identity the one before it left. The third
  // writes what the second already wrote, which is what makes it the unchanged case, so reordering
  // them changes what they test.
  const Case cases[] = {
      {"device instance 7", 4, 0xFF, 7, kGatewayAddress, false},
      {"system instance 3", 7, 0x0F, 3, kGatewayAddress, false},
      {"the same identity", 7, 0x0F, 3, kGatewayAddress, false},
      {"the same NAME on address 12", 7, 0x0F, 3, 12, false},
      {"device instance 4, its first read failed", 4, 0xFF, 4, 12, true},
  };
  addNodes();
  startDiscovery();
  ASSERT_TRUE(tickUntil([&] { return nodesIdentified(); }));
  // Holding these pointers keeps the records alive, so an equal pointer later really is the same
  // record and not a new one at a reused address.
  const auto maker = device(kMakerNode);
  const auto other = device(kOtherNode);
  const size_t claimsAsked = isoRequestsTo(60928, 255).size();
  uint64_t before = kGatewayName;
  uint8_t addressBefore = kGatewayAddress;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Simulator::GatewayState state = gateway.state();
    state.name[c.byte] = static_cast<uint8_t>((state.name[c.byte] & ~c.mask) | c.value);
    state.currentAddress = c.address;
    gateway.setState(state);
    uint64_t after = 0;
    // The bytes are stored least significant first, so the loop starts at byte 7 and each shift
    // moves what was read so far up by one byte.
    for (int i = 7; i >= 0; --i) after = after << 8 | state.name[i];
    const auto old = device(before);
    ASSERT_TRUE(old);
    const size_t changes = observer.changes();
    const size_t canReads = gateway.requestCount(0x42);

    if (c.readFailsOnce) {
      gateway.setAnswer(0x42, Simulator::GatewayAnswer::kDeviceError);
      discovery.requeryLocalIdentity();
      tick();
      EXPECT_EQ(gateway.requestCount(0x42), canReads + 1) << "read on the next tick";
      EXPECT_EQ(device(before), old) << "nothing changes on a failed read";
      gateway.setAnswer(0x42, Simulator::GatewayAnswer::kReply);
      // Nobody asks again here: the failed read leaves the request open and the next probe repeats
      // it, which may take several ticks.
      ASSERT_TRUE(tickUntil([&] { return device(after) != nullptr; })) << "read again";
    } else {
      discovery.requeryLocalIdentity();
      // One tick is enough because the request also wakes a resting thread and makes the probe due
      // at once.
      tick();
    }
    const auto local = device(after);
    ASSERT_TRUE(local) << "read on the next tick";
    EXPECT_TRUE(local->isLocal());
    EXPECT_EQ(local->getDeviceKey(), std::to_string(after) + ",Local");
    EXPECT_EQ(local->getNmeaName().getName(), after);
    EXPECT_EQ(local->getSourceAddress(), c.address);
    EXPECT_EQ(discovery.networkInfo().map().getOwnAddress(), c.address);
    EXPECT_EQ(local->getProductInfoState(), kItemValid);
    EXPECT_EQ(local->getConfigText(2), "Quayset test rig");
    EXPECT_EQ(local->getHardwareInfoState(), kItemValid);
    EXPECT_EQ(local->getBaudRateState(), kItemValid);
    EXPECT_EQ(local->getPortPCodesState(), kItemValid);
    auto settings = local->getSharedSettings();
    ASSERT_TRUE(settings);
    {
      std::lock_guard lock(settings->mutex);
      EXPECT_EQ(settings->baudRate, 38400u);
      EXPECT_EQ(settings->portPCodes, (std::vector<uint8_t>{1, 0, 2, 1}));
    }
    // Only a new NAME or a new address replaces the record. Otherwise the probe stops after the
    // single identity read.
    if (after == before && c.address == addressBefore) {
      EXPECT_EQ(local, old) << "the record stays";
      EXPECT_EQ(gateway.requestCount(0x42), canReads + 1) << "the NAME alone is read";
    } else {
      EXPECT_NE(local, old) << "a record of what was read";
      // When only the address moved, both NAMEs are the same and the lookup finds the new record,
      // so absence is checked only for a changed NAME.
      if (after != before) {
        EXPECT_FALSE(device(before)) << "the old NAME's record goes";
      }
      EXPECT_GT(observer.changes(), changes);
    }
    // Exactly one local record must be left, which also catches an old gateway record that stayed
    // beside the new one.
    size_t locals = 0;
    DeviceVisitorFn count(
        [&](const std::shared_ptr<NMEADeviceInfo>& d) { locals += d->isLocal(); });
    discovery.networkInfo().map().forEachDevice(count);
    EXPECT_EQ(locals, 1u);
    EXPECT_EQ(device(kMakerNode), maker);
    EXPECT_EQ(device(kOtherNode), other);
    EXPECT_TRUE(nodesIdentified());
    EXPECT_TRUE(discovery.isSubscribed());
    EXPECT_EQ(isoRequestsTo(60928, 255).size(), claimsAsked) << "the bus is not asked to claim";
    before = after;
    addressBefore = c.address;
  }
  // Asked once, read once: the probes after it ask only the gateway's mode.
  const size_t canReads = gateway.requestCount(0x42);
  // The wait below runs until two more probes have been made, and neither may read the identity.
  const size_t probes = gateway.requestCount(GatewayDevice::kOperatingMode);
  ASSERT_TRUE(
      tickUntil([&] { return gateway.requestCount(GatewayDevice::kOperatingMode) > probes + 1; }));
  EXPECT_EQ(gateway.requestCount(0x42), canReads);
}

TEST_F(SerialDiscoveryTest, ASettledNetworkLetsTheThreadRestUntilTheNextProbeAndWorkWakesIt) {
  constexpr int64_t kTickNs = SerialDeviceDiscovery::kPeriodMs * testing::ManualClock::kNsPerMs;
  addNodes();
  startDiscovery();
  ASSERT_TRUE(tickUntil([&] { return nodesIdentified(); }));
  // Nothing left to ask: the thread waits for more than a tick, up to the next probe.
  ASSERT_TRUE(tickUntil([&] { return clock.deadlineNs() - clock.nowNs() > kTickNs; }));
  // At most 11 ticks of 100 ms, so 1100 ms: the thread never sleeps past the next probe.
  EXPECT_LE(clock.deadlineNs() - clock.nowNs(), SerialDeviceDiscovery::kMaxRestTicks * kTickNs);

  // The probes keep their pace: every eleventh tick, each rest one step of the test.
  std::vector<uint32_t> probeMs;
  const uint64_t waitsBefore = clock.waits();
  while (probeMs.size() < 3) {
    const size_t probes = gateway.requestCount(GatewayDevice::kOperatingMode);
    // A step goes to the end of the thread's current wait, so it can cover several periods when
    // the thread rests.
    tick();
    if (gateway.requestCount(GatewayDevice::kOperatingMode) > probes) probeMs.push_back(nowMs());
  }
  EXPECT_EQ(probeMs[1] - probeMs[0], 1100u);
  EXPECT_EQ(probeMs[2] - probeMs[1], 1100u);
  // Two waits per probe are allowed. Waiting tick by tick, the two full periods alone would take
  // 22.
  EXPECT_LE(clock.waits() - waitsBefore, 3u * 2) << "no waits tick by tick in between";

  // A request of another part wakes it for the next tick of the same grid.
  const uint32_t before = nowMs();
  discovery.queueIsoRequest(126464, 35);
  tick();
  EXPECT_EQ(nowMs() - before, 100u);
  ASSERT_EQ(isoRequestsTo(126464, 35).size(), 1u);
  EXPECT_EQ(isoRequestsTo(126464, 35)[0].atMs, nowMs());
}

// A refused configuration read does not end the identification: the record is made with that item
// unknown and its texts empty, and the hardware information is still read.
TEST_F(SerialDiscoveryTest, GatewayWithoutConfigurationTextsIsStillFound) {
  gateway.setAnswer(0x43, Simulator::GatewayAnswer::kDeviceError);
  gateway.setDeviceError(-1098);
  startDiscovery();
  auto local = device(kGatewayName);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->getConfigInfoState(), kItemUnknown);
  EXPECT_EQ(local->getConfigText(0), "");
  EXPECT_EQ(local->getHardwareInfoState(), kItemValid);
}

TEST_F(SerialDiscoveryTest, AnotherMakersGatewayIsNotAskedForItsHardware) {
  constexpr uint64_t kForeignGateway = makeName(0x1001, 381, 0, 130, 25);
  Simulator::GatewayState state = gateway.state();
  // Writes the NAME least significant byte first, the reverse of folding the bytes into one value.
  // It has to be in place before the start, as the first tick reads it.
  for (int i = 0; i < 8; ++i) state.name[i] = static_cast<uint8_t>(kForeignGateway >> (8 * i));
  gateway.setState(state);
  startDiscovery();
  auto local = device(kForeignGateway);
  ASSERT_TRUE(local);
  // The NAME is all this test changes, so it alone decides that the hardware is not asked for. The
  // baud rate read depends on the model and falls away with it.
  EXPECT_EQ(gateway.requestCount(GatewayDevice::kHardwareInfo), 0u);
  EXPECT_EQ(local->getHardwareInfoState(), kItemUnknown);
  EXPECT_EQ(gateway.requestCount(0x17), 0u) << "no model known, so no baud rate";
}

TEST_F(SerialDiscoveryTest, BufferGatewayWithoutHardwareAnswerIsTakenAsItsModel) {
  Simulator::GatewayProductInfo product;
  // With the hardware request refused, this text is what the model is taken from. The item still
  // reads as failed, although model 43 and sub-model 41 are filled in.
  product.modelVersion = "OXV-BUF-1 [1]";
  gateway.setProductInfo(product);
  gateway.setAnswer(GatewayDevice::kHardwareInfo, Simulator::GatewayAnswer::kDeviceError);
  gateway.setDeviceError(-2297);
  startDiscovery();
  auto local = device(kGatewayName);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->getHardwareInfoState(), kItemFailed);
  EXPECT_EQ(local->getHardwareInfo().getModelId(), 43);
  EXPECT_EQ(local->getHardwareInfo().getModelSubId(), 41);
  // Held to the end of the test body, which is over before TearDown stops discovery.
  std::lock_guard lock(local->getSharedSettings()->mutex);
  EXPECT_TRUE(local->getSharedSettings()->baudRateValid) << "the model's settings are read";
}

TEST_F(SerialDiscoveryTest, StopEndsTheThreadAtOnceClosesTheStreamAndTellsOnce) {
  discovery.queueIsoRequest(126464, 35);
  // A second discovery on the same clock that is never given a runtime. As it does not start, it
  // adds no wait to the count checked below.
  SerialDeviceDiscovery unbound{clock};
  unbound.queueIsoRequest(126464, 35);  // no runtime: dropped
  unbound.start();
  EXPECT_FALSE(unbound.isStarted()) << "nothing to start without a runtime";

  startDiscovery();
  discovery.start();  // a second start changes nothing
  // Each discovery thread waits on the clock, so a second thread would show up as another wait.
  EXPECT_EQ(clock.waits(), 1u);
  DiscoveryTaskScheduler* scheduler = discovery.getScheduler();
  DecodeNMEAConfigInfo_s info;
  // Field 3 is turned down without a command to the gateway: both request counts below stay at the
  // one from the probe.
  EXPECT_EQ(scheduler->writeLocalConfigInfoField(3, "Helm", info), -2);
  sync();
  EXPECT_EQ(gateway.requestCount(0x43), 1u) << "only the probe's read";
  EXPECT_EQ(gateway.requestCount(0x44), 1u);

  // The thread waits on a clock that does not move: only the stop can end its wait.
  observer.watchThisThread();
  discovery.stop();
  EXPECT_FALSE(discovery.isStarted());
  // stop() tells the observers on the calling thread, so this count leaves out anything told by
  // the discovery thread.
  EXPECT_EQ(observer.watchedChanges(), 1u);
  EXPECT_TRUE(runtime->endPoint()->isStreamClosed());
  // The scheduler is still there after a stop but takes no more work.
  EXPECT_FALSE(scheduler->enqueue([] {}));
  EXPECT_EQ(discovery.networkInfo().map().getCount(), 0u);
  EXPECT_FALSE(discovery.isSubscribed());

  discovery.start();
  // The count runs on across the restart: the first wait belonged to the stopped thread, the
  // second follows the new thread's first tick. The probe therefore ran without the clock being
  // moved.
  ASSERT_TRUE(clock.waitForWaits(2));
  EXPECT_FALSE(runtime->endPoint()->isStreamClosed());
  EXPECT_TRUE(device(kGatewayName)) << "probed again after a restart";
}

}  // namespace
}  // namespace Pelorvane::Discovery
