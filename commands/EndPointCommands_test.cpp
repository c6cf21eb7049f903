// End to end: every operation of the command catalogue against the simulated gateway, through
// the pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "commands/MainAppRequests.h"
#include "commands/testing/CatalogFixture.h"

namespace Pelorvane {
namespace {

using Simulator::Message;

// Drives an EndPoint through its operations one at a time and checks both ends of the exchange:
// the bytes the simulated gateway received and the record decoded from its reply. Rows of a table
// pair an expected first request with a lambda that makes the calls and checks the results, and a
// single test walks the table. The rows share one gateway and one end point, so what a set row
// writes stays in force for the rows after it. Order therefore matters: a row that expects an
// initial value must come before the row that changes it.
class Catalog : public testing::CatalogFixture {};

// The length comes from n, so zero bytes inside the data are kept and one EXPECT_EQ compares
// length and content together. An n of 0 gives an empty string.
std::string textOf(const uint8_t* data, uint64_t n) {
  return std::string(reinterpret_cast<const char*>(data), n);
}

// Ties the expected wire bytes of an operation to the calls that produce them. A new row belongs
// where the state left by the earlier rows matches what its lambda expects.
struct OperationRow {
  // Serves only to label failures; nothing is looked up by it.
  const char* name;
  // The second byte counts the bytes after it: {0xA1, 0x06, 0x13, 0x04, 0, 1, 1, 1} has six after
  // the 0x06. Later requests of the same row are not compared.
  Message firstRequest;  // as the device receives it
  // Returns void because the ASSERT macros need that. A failed ASSERT leaves the lambda but not
  // the test loop, so the next row still runs.
  std::function<void(EndPoint&)> run;
};

// One row per operation, in the order of the command set; a set row reads its value back.
const OperationRow kOperations[] = {
    {"reInitMainApp",
     {0xA1, 0x01, 0x00},
     [](EndPoint& ep) {
       DecodeAck_s r{};
       ASSERT_EQ(ep.reInitMainApp(&r), 0);
       // The reply key is 0xA000 plus the command byte of the request, here 0x00; the next two
       // rows get 0xA001 and 0xA002 the same way.
       EXPECT_EQ(r.header.key, 0xA000u);
       EXPECT_GE(r.roundTripMs, 0);
     }},
    {"commitToEEPROM",
     {0xA1, 0x01, 0x01},
     [](EndPoint& ep) {
       DecodeAck_s r{};
       ASSERT_EQ(ep.commitToEEPROM(&r), 0);
       EXPECT_EQ(r.header.key, 0xA001u);
     }},
    {"commitToFlash",
     {0xA1, 0x01, 0x02},
     [](EndPoint& ep) {
       DecodeAck_s r{};
       ASSERT_EQ(ep.commitToFlash(&r), 0);
       EXPECT_EQ(r.header.key, 0xA002u);
     }},
    {"getPortPCode",
     {0xA1, 0x01, 0x13},
     [](EndPoint& ep) {
       DecodeArrayU8_s r{};
       ASSERT_EQ(ep.getPortPCode(&r), 0);
       EXPECT_EQ(r.count, 3u);
       // The explicit length is needed: built from the bare literal, the string would stop at the
       // zero byte and hold one character.
       EXPECT_EQ(textOf(r.data, r.count), std::string("\1\0\1", 3));
     }},
    {"setPortPCode",
     {0xA1, 0x06, 0x13, 0x04, 0, 1, 1, 1},
     [](EndPoint& ep) {
       // Four states go out although the gateway listed three before. Their count, 4, precedes
       // them in the request, which makes the length byte 6.
       const uint8_t states[] = {0, 1, 1, 1};
       DecodeArrayU8_s r{};
       ASSERT_EQ(ep.setPortPCode(4, states, &r), 0);
       EXPECT_EQ(r.count, 4u);
       // A fresh record for the read-back keeps values of the set reply from passing as values the
       // gateway stored.
       DecodeArrayU8_s back{};
       ASSERT_EQ(ep.getPortPCode(&back), 0);
       EXPECT_EQ(textOf(back.data, back.count), std::string("\0\1\1\1", 4));
     }},
    {"getPortDupDelete",
     {0xA1, 0x01, 0x14},
     [](EndPoint& ep) {
       DecodeArrayU8_s r{};
       ASSERT_EQ(ep.getPortDupDelete(&r), 0);
       EXPECT_EQ(textOf(r.data, r.count), std::string("\0\1\1", 3));
     }},
    {"setPortDupDelete",
     {0xA1, 0x04, 0x14, 0x02, 1, 0},
     [](EndPoint& ep) {
       // Two flags follow an initial three, and the read-back expects exactly two: a set replaces
       // the list, it does not patch its start.
       const uint8_t flags[] = {1, 0};
       DecodeArrayU8_s r{};
       ASSERT_EQ(ep.setPortDupDelete(2, flags, &r), 0);
       DecodeArrayU8_s back{};
       ASSERT_EQ(ep.getPortDupDelete(&back), 0);
       EXPECT_EQ(textOf(back.data, back.count), std::string("\1\0", 2));
     }},
    {"getTotalTime",
     {0xA1, 0x01, 0x15},
     [](EndPoint& ep) {
       DecodeTotalTime_s r{};
       ASSERT_EQ(ep.getTotalTime(&r), 0);
       EXPECT_EQ(r.valid, 1u);
       // One day, one hour, one minute and one second: 86400 + 3600 + 60 + 1. The value needs more
       // than 16 bits, so a decoder that read only two bytes would fail.
       EXPECT_EQ(r.seconds, 90061u);
     }},
    {"setTotalTime",
     {0xA1, 0x09, 0x15, 0x20, 0x1C, 0, 0, 0, 0, 0, 0},
     [](EndPoint& ep) {
       DecodeTotalTime_s r{};
       // 7200 is 0x1C20 and travels low byte first, as 0x20, 0x1C, with zeros in the rest of the
       // eight bytes.
       ASSERT_EQ(ep.setTotalTime(7200, 0, &r), 0);
       EXPECT_EQ(r.seconds, 7200u);
       DecodeTotalTime_s back{};
       ASSERT_EQ(ep.getTotalTime(&back), 0);
       EXPECT_EQ(back.seconds, 7200u);
     }},
    {"getPortBaudrate",
     {0xA1, 0x02, 0x17, 0x01},
     [](EndPoint& ep) {
       DecodePortBaudrate_s r{};
       ASSERT_EQ(ep.getPortBaudrate(1, &r), 0);
       EXPECT_EQ(r.totalPorts, 5);
       EXPECT_EQ(r.port, 1);
       EXPECT_EQ(r.protocol, 2);
       EXPECT_EQ(r.sessionBaud, 115200u);
     }},
    {"setPortBaudrate",
     {0xA1, 0x0A, 0x17, 0x02, 0x80, 0x25, 0x00, 0x00, 0x00, 0x96, 0x00, 0x00},
     [](EndPoint& ep) {
       DecodePortBaudrate_s r{};
       // Two different rates expose a swap: 9600 is 0x2580 and goes out as 0x80, 0x25, while 38400
       // is 0x9600 and goes out as 0x00, 0x96.
       ASSERT_EQ(ep.setPortBaudrate(2, 9600, 38400, &r), 0);
       DecodePortBaudrate_s back{};
       ASSERT_EQ(ep.getPortBaudrate(2, &back), 0);
       EXPECT_EQ(back.sessionBaud, 9600u);
       EXPECT_EQ(back.storeBaud, 38400u);
     }},
    {"getPortInventory",
     {0xA1, 0x01, 0x1B},
     [](EndPoint& ep) {
       DecodePortInventory_s r{};
       ASSERT_EQ(ep.getPortInventory(&r), 0);
       EXPECT_EQ(r.total, 5);
       // Equal total and received show that the whole list was gathered.
       EXPECT_EQ(r.received, 5);
       EXPECT_STREQ(r.ports[2].name, "NMEA0183");
       EXPECT_EQ(r.ports[4].mediaType, kMediaWifi);
       EXPECT_EQ(r.ports[4].baudPort, 255);
     }},
    {"getAnlgChannelInventory",
     {0xA1, 0x01, 0x63},
     [](EndPoint& ep) {
       DecodeAnlgChannelInventory_s r{};
       ASSERT_EQ(ep.getAnlgChannelInventory(&r), 0);
       EXPECT_EQ(r.received, 4);
       // A negative limit shows that the range is decoded as a signed value.
       EXPECT_EQ(r.channels[2].rangeMin, -20000);
       // The expected text is 16 characters long and ends in mid-word; the comparison also needs a
       // terminator right after them.
       EXPECT_STREQ(r.channels[1].name, "Oil pressure sen");
     }},
    {"getSupportedPGNList",
     {0xA1, 0x01, 0x40},
     [](EndPoint& ep) {
       DecodeSupportedPGNList_s r{};
       ASSERT_EQ(ep.getSupportedPGNList(&r), 0);
       EXPECT_EQ(r.total, 9);
       EXPECT_EQ(r.received, 9);
       EXPECT_EQ(r.databaseVersion, 2100);
       // Index 8 is the last of the nine entries, so a lost or shifted tail shows here.
       EXPECT_EQ(r.pgn[8], 127488u);
     }},
    {"getCANConfig",
     {0xA1, 0x01, 0x42},
     [](EndPoint& ep) {
       DecodeCANConfig_s r{};
       ASSERT_EQ(ep.getCANConfig(&r), 0);
       EXPECT_EQ(r.preferredAddress, 35);
       EXPECT_EQ(r.name[0], 0x21);
       // The address in use differs from the preferred one, 36 against 35, so mixing up the two
       // fields would fail.
       EXPECT_EQ(r.currentAddress, 36);
     }},
    {"setCANConfig",
     {0xA1, 0x04, 0x42, 40, 3, 7},
     [](EndPoint& ep) {
       DecodeCANConfig_s r{};
       // The arguments are the preferred address, the system instance and the device instance,
       // sent in that order.
       ASSERT_EQ(ep.setCANConfig(40, 3, 7, &r), 0);
       DecodeCANConfig_s back{};
       ASSERT_EQ(ep.getCANConfig(&back), 0);
       EXPECT_EQ(back.preferredAddress, 40);
       EXPECT_EQ(back.name[4], 7) << "device instance";
       // Only the low four bits hold the system instance, the 3 passed above; the 0xC in the high
       // bits belongs to other fields of the name.
       EXPECT_EQ(back.name[7], 0xC3) << "system instance";
     }},
    {"getNMEAConfigInfo",
     {0xA1, 0x01, 0x43},
     [](EndPoint& ep) {
       DecodeNMEAConfigInfo_s r{};
       ASSERT_EQ(ep.getNMEAConfigInfo(&r), 0);
       EXPECT_STREQ(r.installation1, "Port engine room");
       EXPECT_STREQ(r.installation2, "Helm station");
       EXPECT_STREQ(r.manufacturerInfo, "Quayset test rig");
       // One call gathers three texts. The first request is 0x43, but the ack kept in the record
       // is that of 0x45, the command getCANInfoField3 sends.
       EXPECT_EQ(r.ack.header.key, 0xA045u);
     }},
    {"getCANInfoField1",
     {0xA1, 0x01, 0x43},
     [](EndPoint& ep) {
       DecodeCANInfoField_s r{};
       ASSERT_EQ(ep.getCANInfoField1(&r), 0);
       EXPECT_STREQ(r.text, "Port engine room");
       EXPECT_EQ(r.encoding, 1);
     }},
    {"setCANInfoField1",
     {0xA1, 0x09, 0x43, 0x08, 0x01, 'G', 'a', 'l', 'l', 'e', 'y'},
     [](EndPoint& ep) {
       DecodeCANInfoField_s r{};
       // The request carries 0x08 for a text of six characters, because that count takes in itself
       // and the 0x01 byte before the text. For "FB" in the field 2 row it is 2 + 2 = 4.
       ASSERT_EQ(ep.setCANInfoField1("Galley", &r), 0);
       EXPECT_STREQ(r.text, "Galley");
       DecodeCANInfoField_s back{};
       ASSERT_EQ(ep.getCANInfoField1(&back), 0);
       EXPECT_STREQ(back.text, "Galley");
     }},
    {"getCANInfoField2",
     {0xA1, 0x01, 0x44},
     [](EndPoint& ep) {
       DecodeCANInfoField_s r{};
       ASSERT_EQ(ep.getCANInfoField2(&r), 0);
       // An earlier row changed field 1; field 2 must still hold its initial text.
       EXPECT_STREQ(r.text, "Helm station");
     }},
    {"setCANInfoField2",
     {0xA1, 0x05, 0x44, 0x04, 0x01, 'F', 'B'},
     [](EndPoint& ep) {
       DecodeCANInfoField_s r{};
       ASSERT_EQ(ep.setCANInfoField2("FB", &r), 0);
       DecodeCANInfoField_s back{};
       ASSERT_EQ(ep.getCANInfoField2(&back), 0);
       EXPECT_STREQ(back.text, "FB");
     }},
    {"getCANInfoField3",
     {0xA1, 0x01, 0x45},
     [](EndPoint& ep) {
       DecodeCANInfoField_s r{};
       ASSERT_EQ(ep.getCANInfoField3(&r), 0);
       EXPECT_STREQ(r.text, "Quayset test rig");
     }},
    {"getRxPGNEnable",
     {0xA1, 0x05, 0x46, 0x12, 0xF1, 0x01, 0x00},
     [](EndPoint& ep) {
       DecodeRxPGNEnable_s r{};
       // 127250 is 0x1F112, sent as four bytes low byte first: 0x12, 0xF1, 0x01, 0x00.
       ASSERT_EQ(ep.getRxPGNEnable(127250, &r), 0);
       EXPECT_EQ(r.pgn, 127250u);
       EXPECT_EQ(r.enabled, 1u);
       EXPECT_EQ(r.mask, 0x3F00FFFFu);
     }},
    {"setRxPGNEnable",
     {0xA1, 0x0A, 0x46, 0x02, 0xFD, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x3F},
     [](EndPoint& ep) {
       DecodeRxPGNEnable_s r{};
       // This is the request compared with the row, its mask going out as 0x01, 0x00, 0x00, 0x3F.
       // The call after it is checked only through the read-back.
       ASSERT_EQ(ep.setRxPGNEnable(130306, 1, 0x3F000001, &r), 0);
       ASSERT_EQ(ep.setRxPGNEnable(130306, 0, kRxMaskNone, &r), 0);
       DecodeRxPGNEnable_s back{};
       ASSERT_EQ(ep.getRxPGNEnable(130306, &back), 0);
       EXPECT_EQ(back.enabled, 0u);
       EXPECT_EQ(back.mask, 0x3F000001u) << "a request without mask keeps it";
     }},
    {"getTxPGNEnable",
     {0xA1, 0x05, 0x47, 0x00, 0xF2, 0x01, 0x00},
     [](EndPoint& ep) {
       DecodeTxPGNEnable_s r{};
       ASSERT_EQ(ep.getTxPGNEnable(127488, &r), 0);
       EXPECT_EQ(r.enabled, 1u);
       EXPECT_EQ(r.periodMs, 100u);
       EXPECT_EQ(r.priority, 2u);
     }},
    {"setTxPGNEnable",
     {0xA1, 0x0A, 0x47, 0x01, 0xF8, 0x01, 0x00, 0x01, 0xFA, 0x00, 0x00, 0x00},
     [](EndPoint& ep) {
       DecodeTxPGNEnable_s r{};
       ASSERT_EQ(ep.setTxPGNEnable(129025, 1, 250, &r), 0);
       DecodeTxPGNEnable_s back{};
       ASSERT_EQ(ep.getTxPGNEnable(129025, &back), 0);
       EXPECT_EQ(back.enabled, 1u);
       EXPECT_EQ(back.periodMs, 250u);
     }},
    {"getRxPGNEnableList",
     {0xA1, 0x01, 0x4E},
     [](EndPoint& ep) {
       DecodeRxPGNEnableList_s r{};
       ASSERT_EQ(ep.getRxPGNEnableList(&r), 0);
       EXPECT_EQ(r.received, 5);
       EXPECT_EQ(r.rxMaskCode[4], 2);
     }},
    {"getTxPGNEnableList",
     {0xA1, 0x01, 0x4F},
     [](EndPoint& ep) {
       DecodeTxPGNEnableList_s r{};
       ASSERT_EQ(ep.getTxPGNEnableList(&r), 0);
       EXPECT_EQ(r.received, 4);
       EXPECT_EQ(r.txRateMs[3], 2500);
       // 5 is binary 101, so bits 0 and 2 are set.
       EXPECT_EQ(r.enabledBits, 5);
     }},
    {"clearPGNEnableList",
     {0xA1, 0x02, 0x4A, 0x00},
     [](EndPoint& ep) {
       DecodePGNEnableListResult_s r{};
       // List 0 is the receive list, as the read-back shows. A row that needs its entries cannot
       // go between this one and defaultPGNEnableList, which fills it again.
       ASSERT_EQ(ep.clearPGNEnableList(0, &r), 0);
       EXPECT_EQ(r.listId, 0u);
       DecodeRxPGNEnableList_s back{};
       ASSERT_EQ(ep.getRxPGNEnableList(&back), 0) << "an empty list is whole";
       EXPECT_EQ(back.total, 0);
     }},
    {"activatePGNEnableLists",
     {0xA1, 0x01, 0x4B},
     [](EndPoint& ep) {
       DecodeAck_s r{};
       ASSERT_EQ(ep.activatePGNEnableLists(&r), 0);
       EXPECT_EQ(r.header.key, 0xA04Bu);
     }},
    {"defaultPGNEnableList",
     {0xA1, 0x02, 0x4C, 0x02},
     [](EndPoint& ep) {
       DecodePGNEnableListResult_s r{};
       // List id 2 brings back the receive list emptied by the clearPGNEnableList row: its total
       // goes from 0 to 5. The next row also expects 5 receive entries.
       ASSERT_EQ(ep.defaultPGNEnableList(2, &r), 0);
       EXPECT_EQ(r.listId, 2u);
       DecodeRxPGNEnableList_s back{};
       ASSERT_EQ(ep.getRxPGNEnableList(&back), 0);
       EXPECT_EQ(back.total, 5);
     }},
    {"getParamsPGNEnableLists",
     {0xA1, 0x01, 0x4D},
     [](EndPoint& ep) {
       DecodeParamsPGNEnableLists_s r{};
       ASSERT_EQ(ep.getParamsPGNEnableLists(&r), 0);
       EXPECT_EQ(r.activeRealRx, 5);
       EXPECT_EQ(r.maxRealRx, 50);
       EXPECT_EQ(r.activeVirtualTx, 4);
       EXPECT_EQ(r.listsSynchronised, 1);
     }},
    {"echoCommand",
     {0xA1, 0x07, 0x18, 0x05, 'h', 'e', 'l', 'l', 'o'},
     [](EndPoint& ep) {
       PeloBuf data("hello", 5, 5);
       DecodeArrayU8_s r{};
       ASSERT_EQ(ep.echoCommand(&data, &r), 0);
       EXPECT_EQ(textOf(r.data, r.count), "hello");
     }},
    {"jsonRpcCommand",
     {0xA1, 0x09, 0x19, 0x07, '{', '"', 'a', '"', ':', '1', '}'},
     [](EndPoint& ep) {
       PeloBuf json("{\"a\":1}", 7, 7);
       DecodeArrayU8_s r{};
       ASSERT_EQ(ep.jsonRpcCommand(&json, &r), 0);
       EXPECT_EQ(r.ack.header.key, 0xA019u);
       EXPECT_EQ(textOf(r.data, r.count), "{\"a\":1}");
     }},
    {"getNonVolKeyValuePair",
     {0xA1, 0x0A, 0x1A, 0x01, 0x05, 0, 0, 0x04, 's', 's', 'i', 'd'},
     [](EndPoint& ep) {
       DecodeNonVolKeyValuePair_s r{};
       // Nothing is stored under this key yet, and that counts as success with a value length of
       // 0, not as an error. The row has to stay ahead of the one that stores "Quay".
       ASSERT_EQ(ep.getNonVolKeyValuePair(0x501, reinterpret_cast<const uint8_t*>("ssid"), 4, &r),
                 0);
       EXPECT_EQ(r.structureVariant, 0x501u);
       EXPECT_EQ(textOf(r.key, r.keyLength), "ssid");
       EXPECT_EQ(r.valueLength, 0);
     }},
    {"setNonVolKeyValuePair",
     {0xA1, 0x0F, 0x1A, 0x01, 0x05, 0, 0, 0x04, 's', 's', 'i', 'd', 0x04, 'Q', 'u', 'a', 'y'},
     [](EndPoint& ep) {
       const auto* key = reinterpret_cast<const uint8_t*>("ssid");
       DecodeNonVolKeyValuePair_s r{};
       // Key and value each follow their own length byte, 4 in both cases, and 0x501 goes ahead of
       // them as four bytes, low byte first.
       ASSERT_EQ(
           ep.setNonVolKeyValuePair(0x501, key, 4, reinterpret_cast<const uint8_t*>("Quay"), 4, &r),
           0);
       DecodeNonVolKeyValuePair_s back{};
       ASSERT_EQ(ep.getNonVolKeyValuePair(0x501, key, 4, &back), 0);
       EXPECT_EQ(textOf(back.value, back.valueLength), "Quay");
     }},
    {"getChannelRange",
     {0xA1, 0x02, 0x60, 0x04},
     [](EndPoint& ep) {
       DecodeChannelSetting_s r{};
       ASSERT_EQ(ep.getChannelRange(4, &r), 0);
       EXPECT_EQ(r.channelId, 4);
       // No earlier row sets this channel's range, so the automatic setting is still in force.
       EXPECT_EQ(r.value, kChannelAutomatic);
     }},
    {"setChannelRange",
     {0xA1, 0x03, 0x60, 0x04, 0x02},
     [](EndPoint& ep) {
       DecodeChannelSetting_s r{};
       ASSERT_EQ(ep.setChannelRange(4, 2, &r), 0);
       DecodeChannelSetting_s back{};
       ASSERT_EQ(ep.getChannelRange(4, &back), 0);
       EXPECT_EQ(back.value, 2);
     }},
    {"getChannelIFeed",
     {0xA1, 0x02, 0x61, 0x05},
     [](EndPoint& ep) {
       DecodeChannelSetting_s r{};
       ASSERT_EQ(ep.getChannelIFeed(5, &r), 0);
       EXPECT_EQ(r.value, kChannelAutomatic);
     }},
    {"setChannelIFeed",
     {0xA1, 0x03, 0x61, 0x05, 0x01},
     [](EndPoint& ep) {
       DecodeChannelSetting_s r{};
       ASSERT_EQ(ep.setChannelIFeed(5, 1, &r), 0);
       DecodeChannelSetting_s back{};
       ASSERT_EQ(ep.getChannelIFeed(5, &back), 0);
       EXPECT_EQ(back.value, 1);
     }},
    {"anlgSampleRqst",
     {0xA1, 0x04, 0x62, 0x00, 0x04, 0x03},
     [](EndPoint& ep) {
       DecodeAnlgSample_s r{};
       ASSERT_EQ(ep.anlgSampleRqst(0, 4, 3, &r), 0);
       EXPECT_EQ(r.channelId, 4);
       EXPECT_EQ(r.sampleCount, 3);
       // Three samples take six bytes, two for each. The length is asserted before any sample byte
       // is read.
       ASSERT_EQ(r.sampleLength, 6u) << "the bytes outlive the command's frame";
       EXPECT_EQ(r.sampleData[1], 0x27);
     }},
    {"getJigLidMicroswitch",
     {0xA1, 0x01, 0x70},
     [](EndPoint& ep) {
       DecodeU8Result_s r{};
       // A non-zero start value proves that the 0 checked below came from the reply and not from
       // the initialiser.
       r.flag = 9;
       ASSERT_EQ(ep.getJigLidMicroswitch(&r), 0);
       EXPECT_EQ(r.flag, 0);
     }},
    {"setEutUsbILimitSelect",
     {0xA1, 0x02, 0x71, 0x00},
     [](EndPoint& ep) {
       DecodeAck_s r{};
       ASSERT_EQ(ep.setEutUsbILimitSelect(0, &r), 0);
     }},
    {"setEutUsbVBUS",
     {0xA1, 0x02, 0x72, 0x00},
     [](EndPoint& ep) {
       DecodeAck_s r{};
       ASSERT_EQ(ep.setEutUsbVBUS(0, &r), 0);
       // The set reply is only an acknowledgement, so its effect is observed through a second
       // operation.
       DecodeU8Result_s power{};
       ASSERT_EQ(ep.getEutUsbPortPwr(&power), 0);
       EXPECT_EQ(power.flag, 0);
     }},
    {"setEutUsbDPDM",
     {0xA1, 0x02, 0x73, 0x01},
     [](EndPoint& ep) {
       DecodeAck_s r{};
       ASSERT_EQ(ep.setEutUsbDPDM(1, &r), 0);
     }},
    {"setEutUsbOCS",
     {0xA1, 0x02, 0x74, 0x00},
     [](EndPoint& ep) {
       DecodeAck_s r{};
       ASSERT_EQ(ep.setEutUsbOCS(0, &r), 0);
       DecodeU8Result_s fault{};
       ASSERT_EQ(ep.getEutUsbBusFault(&fault), 0);
       // The flag reads 0 in the over-current state set above, so 0 stands for the fault here and
       // not for its absence.
       EXPECT_EQ(fault.flag, 0) << "over-current";
     }},
    {"getEutUsbBusFault",
     {0xA1, 0x01, 0x75},
     [](EndPoint& ep) {
       DecodeU8Result_s r{};
       // Only the return code is checked; the setEutUsbOCS row covers the value.
       ASSERT_EQ(ep.getEutUsbBusFault(&r), 0);
     }},
    {"getEutUsbPortPwr",
     {0xA1, 0x01, 0x76},
     [](EndPoint& ep) {
       DecodeU8Result_s r{};
       ASSERT_EQ(ep.getEutUsbPortPwr(&r), 0);
     }},
    {"setI2CStart",
     {0xA1, 0x01, 0x77},
     [](EndPoint& ep) {
       DecodeAck_s r{};
       ASSERT_EQ(ep.setI2CStart(&r), 0);
     }},
    {"setI2CStop",
     {0xA1, 0x01, 0x78},
     [](EndPoint& ep) {
       DecodeAck_s r{};
       ASSERT_EQ(ep.setI2CStop(&r), 0);
     }},
    {"setI2CWriteBytes",
     {0xA1, 0x05, 0x79, 0x03, 0x50, 0x01, 0x02},
     [](EndPoint& ep) {
       const uint8_t bytes[] = {0x50, 0x01, 0x02};
       DecodeAck_s r{};
       ASSERT_EQ(ep.setI2CWriteBytes(3, bytes, &r), 0);
       // The read returns the bytes just written and uses them up, which the getI2CReadBytes row
       // depends on.
       DecodeArrayU8_s back{};
       ASSERT_EQ(ep.getI2CReadBytes(3, &back), 0);
       EXPECT_EQ(textOf(back.data, back.count), "\x50\x01\x02");
     }},
    {"getI2CReadBytes",
     {0xA1, 0x02, 0x7A, 0x02},
     [](EndPoint& ep) {
       DecodeArrayU8_s r{};
       // Starts at 9 so that the final 0 has to be written by the decoder.
       r.count = 9;
       ASSERT_EQ(ep.getI2CReadBytes(2, &r), 0);
       EXPECT_EQ(r.count, 0u) << "nothing left on the bus";
     }},
};

// Runs the rows in table order on one connection. A wrong return code ends only its own row, while
// a row that sends no request ends the whole test.
TEST_F(Catalog, EveryOperationOnTheWireDecodedAndReadBack) {
  for (const OperationRow& row : kOperations) {
    // Adds the row's name to failures raised inside the lambda, which would otherwise show only a
    // source position.
    SCOPED_TRACE(row.name);
    // The gateway's log still holds the messages of earlier rows, so this row's first request is
    // found by its position.
    const size_t before = gateway.messages().size();
    row.run(*ep);
    const std::vector<Message> sent = gateway.messages();
    // Guards the index below: with nothing sent, sent[before] would lie past the end.
    ASSERT_GT(sent.size(), before);
    EXPECT_EQ(sent[before], row.firstRequest);
  }
}

}  // namespace
}  // namespace Pelorvane
