/*
 * Exercises one device record through the life of a bus node or IP device: presence, identity,
 * configuration texts, PGN lists, engine hours, sharing between records and concurrent reading.
 * Time comes from a tick set by hand, so a test moves the clock and then services the record to
 * see a timeout take effect. Frames from the builders reach the record either through a small
 * dispatcher keyed by PGN or by a direct call to one update method. ISO requests that the record
 * wants to send are collected in a vector instead of going to a bus. The last test runs reader
 * threads against one writer to check that a copy is consistent.
 */
#include "nmea/devices/NMEADeviceInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "foundation/Tick.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/devices/testing/IdentityFrames.h"

namespace Pelorvane {
namespace {

using namespace testing;

constexpr uint8_t kNode = 0x23;
constexpr uint32_t kStart = 100000;
// A node of the maker: identity 0x12345, instance 2, class 25, function 130, group 4.
constexpr uint64_t kName =
    0x12345ULL | 273ULL << 21 | 2ULL << 32 | 130ULL << 40 | 25ULL << 49 | 4ULL << 60 | 1ULL << 63;

// Hands a received message to the record the way the device map does: everything from the
// node marks it seen, and a refused product-information request fails that item.
void deliver(NMEADeviceInfo& d, const N2KMsg_s& msg) {
  // Runs before the dispatch, so even a PGN that falls to the default branch counts as a sign of
  // life.
  d.markSeen();
  switch (msg.pgn) {
    case 60928:
      d.updateAddressClaim(msg.source, NMEAname(msg));
      break;
    case 126996:
      d.applyProductInfoMessage(msg);
      break;
    case 126998:
      d.applyConfigInfoMessage(msg);
      break;
    case 126464:
      d.applyPgnList(msg);
      break;
    case 127489:
      d.updateEngineHours(msg);
      break;
    case 59392:
      // A refusal of any other PGN changes nothing beyond the seen mark.
      if (N2KMsg(msg).getNakPgn() == 126996) d.setProductInfoState(kItemFailed);
      break;
    default:
      break;
  }
}

// Stands in for the bus: each request is kept as a pair of PGN and destination, in the order sent.
struct IsoRequests {
  std::vector<std::pair<uint32_t, uint8_t>> sent;
  // The returned function captures this object by pointer, so it must not outlive it.
  IsoRequestQueue queue() {
    return [this](uint32_t pgn, uint8_t dest) { sent.emplace_back(pgn, dest); };
  }
};

class DeviceInfoTest : public ::testing::Test {
 protected:
  // Offsets count from kStart, not from the previous call: at(250) followed by at(55000) leaves
  // the clock 55000 ms after the start.
  void at(uint32_t offsetMs) { setTickMs(kStart + offsetMs); }
  bool service() { return d.serviceTimeouts(iso.queue()); }

  // The clock is set before the record is made, so its stamps start at kStart.
  const bool clockSet_ = (setTickMs(kStart), true);
  // Members are initialised in declaration order, so this must stay below clockSet_ or the record
  // would take its stamps from a clock not yet set.
  NMEADeviceInfo d{NMEAname(kName), kNode, true, true, false};
  IsoRequests iso;
};

TEST_F(DeviceInfoTest, NewBusNode) {
  EXPECT_EQ(d.getN2kState(), kItemRequested);
  EXPECT_EQ(d.getNameState(), kItemValid);
  EXPECT_EQ(d.getSourceAddress(), kNode);
  EXPECT_EQ(d.getProductInfoState(), kItemUnknown);
  EXPECT_EQ(d.getOperatingModeState(), kItemNotApplicable);
  EXPECT_EQ(d.getNameText(), std::to_string(kName));
  EXPECT_EQ(d.getDeviceKey(), std::to_string(kName) + ",N2K");
  // -1 holds until product information has been taken over; the NAME alone does not supply a
  // database version.
  EXPECT_EQ(d.getNmeaName().getDatabaseVersion(), -1);
  EXPECT_EQ(d.getNetworkName(), "NMEA2000");
  EXPECT_TRUE(d.isPelorvaneDevice());
  EXPECT_FALSE(d.isIdentified());

  // The last constructor flag makes the record local, which changes the suffix of the key although
  // the NAME is the same.
  const NMEADeviceInfo local(NMEAname(kName), 0, true, true, true);
  EXPECT_EQ(local.getDeviceKey(), std::to_string(kName) + ",Local");
  // With no address there is no claim to wait for, so presence starts as unknown instead of
  // requested.
  const NMEADeviceInfo unaddressed(NMEAname(kName), kNoAddress, true, true, false);
  EXPECT_EQ(unaddressed.getN2kState(), kItemUnknown);
}

TEST_F(DeviceInfoTest, PresenceThroughClaimQuietAndGone) {
  // A new claim has to stand for 250 ms before the node counts as present; 249 ms is still too
  // early.
  at(249);
  EXPECT_FALSE(service());
  EXPECT_EQ(d.getN2kState(), kItemRequested);
  at(250);
  EXPECT_TRUE(service());
  EXPECT_EQ(d.getN2kState(), kItemValid);
  EXPECT_TRUE(d.isIdentified());

  // The quiet time runs from when the node was last heard, here its creation at 0, not from when
  // it became valid at 250. The limit is therefore 55000 and not 55250.
  at(54999);
  service();
  EXPECT_EQ(d.getN2kState(), kItemValid);
  EXPECT_TRUE(iso.sent.empty());
  at(55000);
  // Asking for a new claim returns false, while becoming valid and being declared gone both return
  // true. The request itself is seen only in the collected list.
  EXPECT_FALSE(service());
  EXPECT_EQ(d.getN2kState(), kItemClaimRequested);
  EXPECT_EQ(iso.sent, (std::vector<std::pair<uint32_t, uint8_t>>{{60928, kNode}}));

  at(59999);
  service();
  EXPECT_EQ(d.getN2kState(), kItemClaimRequested);
  // The node gets 5000 ms to answer the request sent at 55000. One millisecond earlier it is still
  // waiting.
  at(60000);
  EXPECT_TRUE(service());
  EXPECT_EQ(d.getN2kState(), kItemStale);  // gone

  // It comes back with a claim at the same address.
  at(70000);
  deliver(d, addressClaimFrame(kName, kNode));
  EXPECT_EQ(d.getN2kState(), kItemRequested);
  // The returning node goes through the 250 ms wait again, counted from its claim at 70000.
  at(70250);
  service();
  EXPECT_EQ(d.getN2kState(), kItemValid);
}

TEST_F(DeviceInfoTest, QuietNodeHeardAgainAndLocalGatewayNeverGone) {
  NMEADeviceInfo local(NMEAname(kName), 0, true, true, true);
  at(250);
  service();
  // An empty request queue is accepted; the state still advances to kItemClaimRequested further
  // down, just with nothing sent.
  local.serviceTimeouts(nullptr);
  at(55000);
  service();
  local.serviceTimeouts(nullptr);
  EXPECT_EQ(local.getN2kState(), kItemClaimRequested);
  // This is 35 s after the claim was requested, far beyond the 5 s after which an ordinary node
  // turns stale.
  at(90000);
  EXPECT_FALSE(local.serviceTimeouts(nullptr));
  EXPECT_EQ(local.getN2kState(), kItemClaimRequested);

  // The bus node was not serviced between 55000 and now, so it is still in kItemClaimRequested.
  // Marking it seen before the next service call brings it straight back to valid, without a new
  // claim or the 250 ms wait.
  d.markSeen();  // traffic from the node at 90 s
  EXPECT_TRUE(service());
  EXPECT_EQ(d.getN2kState(), kItemValid);
}

TEST_F(DeviceInfoTest, ClaimWhileQuietAtANewAddressRereadsTheIdentity) {
  at(250);
  service();
  deliver(d, productInfoFrame("HRB-1", "2.600,1.100", "", "1", 2100, 4, kNode));
  // The delivery at 250 marked the node seen, so its quiet limit is 250 + 55000 = 55250.
  at(55250);
  service();
  ASSERT_EQ(d.getN2kState(), kItemClaimRequested);
  // Called directly instead of through deliver(), so the node is not marked seen first and the
  // claim alone must lead out of the quiet state.
  EXPECT_TRUE(d.updateAddressClaim(0x40, NMEAname(kName)));
  EXPECT_EQ(d.getN2kState(), kItemRequested);
  EXPECT_EQ(d.getSourceAddress(), 0x40);
  EXPECT_EQ(d.getProductInfoState(), kItemStale);
  EXPECT_EQ(d.getConfigInfoState(), kItemStale);
  EXPECT_EQ(d.getHardwareInfoState(), kItemStale);

  // A record without an address takes the NAME from a claim but not the address.
  NMEADeviceInfo unaddressed(NMEAname(1), kNoAddress, true, true, false);
  EXPECT_TRUE(unaddressed.updateAddressClaim(0x41, NMEAname(kName)));
  EXPECT_EQ(unaddressed.getSourceAddress(), kNoAddress);
  EXPECT_EQ(unaddressed.getNameText(), std::to_string(kName));
}

TEST_F(DeviceInfoTest, ProductInformationRequestedValidStaleAndRefused) {
  d.setProductInfoState(kItemRequested);  // the map asked for it
  EXPECT_EQ(d.getProductInfoState(), kItemRequested);
  at(1000);
  deliver(d, productInfoFrame("HRB-1", "2.600,1.100", "", "0042", 2100, 4, kNode));
  EXPECT_EQ(d.getProductInfoState(), kItemValid);
  EXPECT_EQ(d.getNmeaName().getDatabaseVersion(), 2100);
  EXPECT_EQ(d.getModelAndSerialText(), "HRB-1 (SID 0042)");
  EXPECT_TRUE(d.hasBasicIdentity());
  // The last eight characters are the serial code and, after the colon, the device instance 2 from
  // kName.
  EXPECT_EQ(d.getDisplayName().substr(d.getDisplayName().size() - 8), "(0042:2)");

  // The information was stamped at 1000 and stays valid up to and including an age of 30000 ms. At
  // 31001 it is 30001 ms old and turns stale.
  at(31000);
  service();
  EXPECT_EQ(d.getProductInfoState(), kItemValid);
  at(31001);
  service();
  EXPECT_EQ(d.getProductInfoState(), kItemStale);  // asked for again

  d.setProductInfoState(kItemRequested);
  deliver(d, isoNakFrame(126996, kNode));
  EXPECT_EQ(d.getProductInfoState(), kItemFailed);
}

TEST_F(DeviceInfoTest, ProductInformationWithoutLoadEquivalencyIsNotTakenOver) {
  // The last argument, 255, is the load equivalency "not available", which makes the call return
  // false. The texts are still stored in the product information, but neither the database version
  // nor the model of the hardware information is taken from them.
  EXPECT_FALSE(d.applyProductInfoMessage(
      productInfoFrame("OXV-1", "1,1", "OXV-BOOT-1 [1]", "1", 2100, 255)));
  EXPECT_EQ(d.getNmeaName().getDatabaseVersion(), -1);
  EXPECT_EQ(d.getHardwareInfo().getModelId(), kUnknownModelId);
  EXPECT_EQ(d.getProductInfo().getModelId(), "OXV-1");
}

TEST_F(DeviceInfoTest, ModelFromBootloaderIdentityUnlessHardwareIsValid) {
  // The bootloader identity is the third text of the frame. While no valid hardware information
  // exists, it sets the model and sub-model.
  deliver(d, productInfoFrame("BOOT", "1.000,1.000", "OXV-BOOT-1 [2]", "7", 2100, 1, kNode));
  EXPECT_EQ(d.getHardwareInfo().getModelId(), 44);
  EXPECT_EQ(d.getHardwareInfo().getModelSubId(), 34);
  EXPECT_EQ(d.getHardwareInfo().getIdentityText(), "OXV-BOOT-1 [2]");

  PeloHardwareInfo known;
  // This text stands for model 24. Copying the record marks the hardware information valid, so the
  // frame delivered below, whose text means model 44, must leave 24 in place.
  known.setModelFromBootloaderText("JQA-1 [0]");
  d.copyHardwareInfoFrom(known);
  EXPECT_EQ(d.getHardwareInfoState(), kItemValid);
  EXPECT_EQ(d.getPortPCodesState(), kItemUnknown);      // family 3 has P-codes
  EXPECT_EQ(d.getBaudRateState(), kItemNotApplicable);  // but no baud rate
  EXPECT_EQ(d.getOperatingModeState(), kItemNotApplicable);
  deliver(d, productInfoFrame("BOOT", "1.000,1.000", "OXV-BOOT-1 [2]", "7", 2100, 1, kNode));
  EXPECT_EQ(d.getHardwareInfo().getModelId(), 24);
}

TEST_F(DeviceInfoTest, CommandReplies) {
  at(5);
  // The reply to a command takes the same route as the bus message: it validates the product
  // information, sets the database version and derives the model from the bootloader text.
  d.applyProductInfo(productInfoReply("BOOT", "1.000,1.000", "OXV-BOOT-F4 [4]", "12"));
  EXPECT_EQ(d.getProductInfoState(), kItemValid);
  EXPECT_EQ(d.getHardwareInfo().getModelId(), 48);
  EXPECT_EQ(d.getNmeaName().getDatabaseVersion(), 2100);

  // A refused hardware request is copied but leaves the state to the caller.
  d.setHardwareInfoState(kItemRequested);
  // The last argument is the error result of the reply. The next call passes none, and only then
  // does the state become valid.
  d.applyHardwareInfo(hardwareReply(44, 661, 0, -1140));
  EXPECT_EQ(d.getHardwareInfoState(), kItemRequested);
  d.applyHardwareInfo(hardwareReply(44, 661, OPMODE_COMBINE_1));
  EXPECT_EQ(d.getHardwareInfoState(), kItemValid);
  EXPECT_EQ(d.getHardwareInfo().getModelSubId(), 34);
  // The optional items become kItemUnknown, meaning they apply but have not been read yet; a new
  // record has the operating mode as not applicable.
  d.enableOptionalItems();
  EXPECT_EQ(d.getOperatingModeState(), kItemUnknown);
  EXPECT_EQ(d.getBaudRateState(), kItemUnknown);
  EXPECT_EQ(d.getPortPCodesState(), kItemUnknown);
  // With valid hardware information the bootloader text no longer sets the model.
  d.applyProductInfo(productInfoReply("BOOT", "1.000,1.000", "OXV-BOOT-F4 [4]", "12"));
  // The same text gave model 48 at the start of this test, so 44 shows that the hardware reply's
  // model was kept.
  EXPECT_EQ(d.getHardwareInfo().getModelId(), 44);

  DecodeCANInfoField_s field{};
  std::strcpy(field.text, "Flybridge and more");
  // Cuts the text after nine characters, which is exactly "Flybridge". Field numbers count from 1
  // while getConfigText() counts from 0, so field 2 is read back as text 1.
  field.textLength = 9;
  d.setConfigTextFromField(2, field);
  EXPECT_EQ(d.getConfigText(1), "Flybridge");
  EXPECT_EQ(d.getConfigInfoState(), kItemValid);
  // Only fields 1 to 3 exist. Numbers 4 and 0 are ignored, and the empty text 0 shows that neither
  // landed in the first entry.
  d.setConfigTextFromField(4, field);
  d.setConfigTextFromField(0, field);
  EXPECT_EQ(d.getConfigText(0), "");
  field.textLength = 200;  // longer than the text field: only what the text holds
  d.setConfigTextFromField(3, field);
  EXPECT_EQ(d.getConfigText(2), "Flybridge and more");
}

TEST_F(DeviceInfoTest, ConfigurationTexts) {
  at(10);
  EXPECT_TRUE(d.applyConfigInfoMessage(configInfoFrame({"Engine room", "Port side", "Maker"})));
  EXPECT_EQ(d.getConfigInfoState(), kItemValid);
  EXPECT_EQ(d.getConfigText(0), "Engine room");
  EXPECT_EQ(d.getConfigText(1), "Port side");
  EXPECT_EQ(d.getConfigText(2), "Maker");
  // An index past the third text gives an empty string.
  EXPECT_EQ(d.getConfigText(3), "");

  // An empty text clears its entry; a text that runs past the data is cut at its end.
  N2KMsg_s msg = configInfoFrame({"", "Bridge", "Maker two"});
  // Removes the four bytes " two" from the end of the last text, so "Maker" remains.
  msg.length -= 4;
  d.applyConfigInfoMessage(msg);
  EXPECT_EQ(d.getConfigText(0), "");
  EXPECT_EQ(d.getConfigText(1), "Bridge");
  EXPECT_EQ(d.getConfigText(2), "Maker");

  // A non-ASCII encoding gives an empty text.
  msg = configInfoFrame({"Helm", "x", "y"});
  // Byte 0 is the length of the first text and byte 1 its encoding. Since the length is untouched,
  // the following texts are still found where they belong.
  msg.data[1] = 0;
  d.applyConfigInfoMessage(msg);
  EXPECT_EQ(d.getConfigText(0), "");
  EXPECT_EQ(d.getConfigText(1), "x");

  N2KMsg_s empty = configInfoFrame({});
  // A message without any texts is reported as not applied.
  EXPECT_FALSE(d.applyConfigInfoMessage(empty));

  // The command reply's three texts replace all three; a text without its NUL stops at 70.
  DecodeNMEAConfigInfo_s reply{};
  std::strcpy(reply.installation1, "Saloon");
  // Fills the whole array so that no terminator is left and only the length limit can end the
  // text.
  std::memset(reply.installation2, 'z', sizeof(reply.installation2));
  // The command reply replaces the texts but leaves the state to its caller, so the state is
  // compared before and after.
  const uint8_t stateBefore = d.getConfigInfoState();
  d.applyConfigInfo(reply);
  EXPECT_EQ(d.getConfigText(0), "Saloon");
  EXPECT_EQ(d.getConfigText(1), std::string(kCanInfoTextMax, 'z'));
  EXPECT_EQ(d.getConfigText(2), "");
  EXPECT_EQ(d.getConfigInfoState(), stateBefore);
}

TEST_F(DeviceInfoTest, PgnListsRequestedReceivedAndUnanswered) {
  // Marks both lists as requested with one stamp; each is then answered by its own message, where
  // function 0 carries the transmit list and 1 the receive list.
  d.markPgnListsRequested();
  EXPECT_EQ(d.getTxPgnListState(), kItemRequested);
  deliver(d, pgnListFrame(0, {60928, 126996, 127489}));
  EXPECT_EQ(d.getTxPgnList(), (std::vector<uint32_t>{60928, 126996, 127489}));
  EXPECT_EQ(d.getTxPgnListState(), kItemValid);
  EXPECT_EQ(d.getRxPgnListState(), kItemRequested);
  at(2999);
  d.expirePgnListRequests(3000);
  EXPECT_EQ(d.getRxPgnListState(), kItemRequested);
  at(3000);
  // Expiry hits at an age equal to the limit, and only for a list still waiting. The transmit list
  // was answered and keeps its valid state.
  d.expirePgnListRequests(3000);
  EXPECT_EQ(d.getRxPgnListState(), kItemUnanswered);
  EXPECT_EQ(d.getTxPgnListState(), kItemValid);

  // An empty list is a valid answer, and it is accepted even after the request was given up as
  // unanswered.
  EXPECT_TRUE(d.applyPgnList(pgnListFrame(1, {})));
  EXPECT_TRUE(d.getRxPgnList().empty());
  EXPECT_EQ(d.getRxPgnListState(), kItemValid);
  // Function codes other than 0 and 1 are refused.
  EXPECT_FALSE(d.applyPgnList(pgnListFrame(2, {59904})));
  N2KMsg_s none = pgnListFrame(0, {});
  // Without any data there is not even a function code, so the message is refused and the three
  // PGNs stored earlier remain.
  none.length = 0;
  EXPECT_FALSE(d.applyPgnList(none));
  EXPECT_EQ(d.getTxPgnList().size(), 3u);

  d.clearPgnLists();
  EXPECT_TRUE(d.getTxPgnList().empty());
  EXPECT_EQ(d.getTxPgnListState(), kItemUnknown);
}

TEST_F(DeviceInfoTest, EngineHours) {
  deliver(d, engineDynamicFrame(1, 3600));
  ASSERT_EQ(d.getParameters().size(), 1u);
  // Holds the parameter object itself, so later updates of the same engine instance show up
  // through p without fetching the list again.
  const auto p = d.getParameters()[0];
  EXPECT_EQ(p->getName(), "1");
  EXPECT_EQ(p->getValue(), "3600");
  // The parameter carries the identity number of the NAME, its lowest 21 bits, not the whole NAME.
  EXPECT_EQ(p->getDeviceId(), 0x12345);
  EXPECT_TRUE(d.isChanged());

  d.clearChanged();
  deliver(d, engineDynamicFrame(1, 3601));
  EXPECT_EQ(p->getValue(), "3601");
  EXPECT_TRUE(d.isChanged());

  d.clearChanged();
  // Backdates the value by ten seconds, enough for checkParameters() to find it stale. That counts
  // as a change, unlike the refresh below that only clears the staleness.
  p->setUpdatedAt(std::time(nullptr) - 10);
  EXPECT_TRUE(d.checkParameters());
  EXPECT_TRUE(d.isChanged());
  d.clearChanged();
  deliver(d, engineDynamicFrame(1, 3601));  // refresh only
  EXPECT_FALSE(d.isChanged());
  EXPECT_FALSE(p->isStale());

  deliver(d, engineDynamicFrame(2, 0xFFFFFFFF));  // not available
  N2KMsg_s shortMsg = engineDynamicFrame(3, 7200);
  // The hours occupy data bytes 11 to 14, counted from 0, so a length of 14 leaves out the last
  // one. Neither this frame nor the unavailable value may create a parameter.
  shortMsg.length = 14;  // ends before the last byte of the hours
  deliver(d, shortMsg);
  EXPECT_EQ(d.getParameters().size(), 1u);
  EXPECT_FALSE(d.isChanged());
  // Instance 2 gets its parameter only now, with its first usable value.
  deliver(d, engineDynamicFrame(2, 10));
  EXPECT_EQ(d.getParameters().size(), 2u);
}

TEST_F(DeviceInfoTest, IpDeviceExpiresAfterQuiet) {
  NMEADeviceInfo ip(false, true, false);
  // Without a NAME the key is built from 0.
  EXPECT_EQ(ip.getDeviceKey(), "0,IPV4");
  EXPECT_EQ(ip.getNameState(), kItemUnknown);
  EXPECT_FALSE(ip.isIdentified());
  // For an IP device, identification follows the IP state instead of an address claim.
  ip.setIpState(kItemValid);
  EXPECT_TRUE(ip.isIdentified());
  // Both stamps are set at time 0, so the expiry checks below measure the full 25000 ms of quiet.
  ip.markSeen();
  ip.markAddressSeen();
  at(24999);
  EXPECT_FALSE(ip.expireIpDevice());
  at(25000);
  EXPECT_TRUE(ip.expireIpDevice());
  EXPECT_EQ(ip.getHardwareInfoState(), kItemStale);
  EXPECT_EQ(ip.getProductInfoState(), kItemStale);
  // The stale state also reaches the hardware record's own state, not just the one reported by the
  // device.
  EXPECT_EQ(ip.getHardwareInfo().getState().state, kItemStale);
}

TEST_F(DeviceInfoTest, PeerAndMergeCarryIdentityAndSharedSettings) {
  NMEADeviceInfo ip(false, true, false);
  ip.applyProductInfoMessage(productInfoFrame("VQM-1", "1.000,2.000", "", "99", 2100, 2));
  PeloHardwareInfo hw;
  hw.setModelFromBootloaderText("OXV-BOOT-F4 [B]");  // model 58
  hw.setOperatingMode(OPMODE_COMBINE_2);
  ip.copyHardwareInfoFrom(hw);
  ip.setLocalBaudRate(38400);
  ip.setBaudRateState(kItemValid);

  auto settings = std::make_shared<SharedPhysicalSettings>();
  d.setSharedSettings(settings);
  // Takes product and hardware information from the peer and writes the operating mode into the
  // shared settings. The return value tells whether anything was taken, so the repeated call below
  // returns false.
  EXPECT_TRUE(d.adoptPeerInfo(ip));
  EXPECT_EQ(d.getProductInfo().getModelSerialCode(), "99");
  EXPECT_EQ(d.getHardwareInfo().getModelId(), 58);
  EXPECT_EQ(d.getOperatingModeState(), kItemUnknown);
  EXPECT_TRUE(settings->operatingModeValid);
  EXPECT_EQ(settings->operatingMode, OPMODE_COMBINE_2);
  EXPECT_TRUE(d.isPhysicalSettingsChanged());
  EXPECT_FALSE(d.adoptPeerInfo(ip));  // nothing left to take

  // A mode the user has just written is held against the device's report.
  settings->operatingMode = OPMODE_AUTOSWITCH;
  // The hold ends 60 s from now, given in nanoseconds. Until then the user's mode wins over the
  // one reported by the device.
  settings->holdUntil[SharedPhysicalSettings::kOperatingMode] =
      SharedPhysicalSettings::steadyNowNs() + 60'000'000'000LL;
  // An end time of 0 means no hold, so the merge may store the peer's 38400 as the shared baud
  // rate.
  settings->holdUntil[SharedPhysicalSettings::kBaudRate] = 0;
  EXPECT_TRUE(d.mergeFrom(ip));
  // The held mode also replaces COMBINE_2 in the record's own hardware information, so both places
  // agree.
  EXPECT_EQ(d.getHardwareInfo().getOperatingMode(), OPMODE_AUTOSWITCH);
  EXPECT_EQ(settings->operatingMode, OPMODE_AUTOSWITCH);
  EXPECT_TRUE(settings->baudRateValid);
  EXPECT_EQ(settings->baudRate, 38400u);

  const NMEADeviceInfo copy(d);
  // Compares the pointers: a copied record shares the same settings object instead of getting its
  // own.
  EXPECT_EQ(copy.getSharedSettings(), settings);
  EXPECT_EQ(copy.getDeviceKey(), d.getDeviceKey());
}

// Updates from the receive thread while other threads read texts and lists and copy the record.
// The writer lets the readers through between its batches, so reads and replacements overlap
// however the threads are scheduled. Run under ThreadSanitizer as well as the default sanitizers.
TEST_F(DeviceInfoTest, ReadersNeverSeeATextOrListWhileItIsReplaced) {
  constexpr uint64_t kReaders = 3;
  auto shared = std::make_shared<NMEADeviceInfo>(NMEAname(kName), kNode, true, true, false);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> reads{0};
  std::atomic<uint64_t> torn{0};
  // The separate getters may each see a different update, so their results are only added up, not
  // compared. Consistency is checked on the copy alone.
  auto readOnce = [&] {
    size_t n = shared->getDisplayName().size() + shared->getConfigText(1).size() +
               shared->getTxPgnList().size() + shared->getDeviceKey().size() +
               shared->getProductInfo().getSoftwareVersion().size() +
               shared->getParameters().size();
    for (const auto& p : shared->getParameters()) n += p->getValueText().size();
    // A copy is taken whole: its three texts come from one configuration message.
    const NMEADeviceInfo snapshot(*shared);
    // The writer sends n, n + n and "x" in one message: for i = 57 these are "57", "5757" and "x".
    // Any other combination mixes two messages. An empty first text means that the copy was taken
    // before the first configuration message.
    const std::string first = snapshot.getConfigText(0);
    if (!first.empty() &&
        (snapshot.getConfigText(1) != first + first || snapshot.getConfigText(2) != "x")) {
      ++torn;
    }
    n += snapshot.getNameText().size();
    EXPECT_GT(n, 0u);
  };
  std::vector<std::thread> readers;
  for (uint64_t r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        readOnce();
        ++reads;
        // Wakes the writer, which may be sleeping in reads.wait().
        reads.notify_all();
      }
    });
  }
  // Returns once the readers have finished `count` more reads.
  auto letReadersThrough = [&](uint64_t count) {
    const uint64_t target = reads.load() + count;
    // The wait returns when the count differs from seen, which may still be below the target, so
    // the loop checks again. A read finished just before the wait is not missed, because wait()
    // compares the value first.
    for (uint64_t seen = reads.load(); seen < target; seen = reads.load()) reads.wait(seen);
  };
  for (uint32_t i = 0; i < 400; ++i) {
    // True for 20 of the 400 rounds: 0, 20 and so on up to 380.
    if (i % 20 == 0) letReadersThrough(kReaders);
    const std::string n = std::to_string(i);
    // Varies the NAME's instance over 2, 3 and 4 and the address between 0x23 and 0x24, so the
    // identity keeps changing under the readers.
    deliver(*shared, addressClaimFrame(kName + (i % 3) * (1ULL << 32), kNode + i % 2));
    deliver(*shared, productInfoFrame("M" + n, "1.000," + n, "", n, 2100, 1));
    deliver(*shared, configInfoFrame({n, n + n, "x"}));
    // List lengths run from 0 to 19, so the vector is replaced by both shorter and longer ones.
    deliver(*shared, pgnListFrame(0, std::vector<uint32_t>(i % 20, 126996)));
    deliver(*shared, engineDynamicFrame(static_cast<uint8_t>(i % 4), i));
    shared->checkParameters();
    shared->serviceTimeouts(nullptr);
  }
  // Must come before stop is set, since readers that have ended would no longer raise the count
  // and this wait would not return.
  letReadersThrough(kReaders);
  stop = true;
  // The threads use local variables by reference, so they have to end before the test returns.
  for (auto& t : readers) t.join();
  // 20 waits inside the loop and one after it, each for three reads, give at least 63.
  EXPECT_GE(reads.load(), 21 * kReaders);
  EXPECT_EQ(torn.load(), 0u);
  EXPECT_EQ(shared->getConfigText(0), "399");
}

}  // namespace
}  // namespace Pelorvane
