// Engine-hours writes over the simulated gateway and the nodes behind it: what goes on the bus,
// what comes back in the request text, and what the user is told.
#include "controllers/FieldDataController.h"

#include <gtest/gtest.h>

#include <future>

#include "controllers/DevicePropertiesController.h"
#include "controllers/testing/ControllerFixture.h"
#include "controllers/testing/SignalRecorder.h"
#include "datamodel/Grid.h"
#include "datamodel/IGridTable.h"
#include "datamodel/testing/RecordingGridObserver.h"
#include "discovery/testing/NetworkFixture.h"
#include "foundation/DesktopErr.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Quayset {
namespace field_data_controller_test {

using Discovery::testing::makeName;
using Testing::SignalRecorder;

constexpr uint16_t kMaker = 273;
// Two of the maker's engine units that report the same serial number; the first in NAME order is
// the one written.
constexpr uint64_t kFirstUnit = makeName(0x2040, kMaker, 0, 140, 40);
constexpr uint64_t kSecondUnit = makeName(0x2041, kMaker, 0, 140, 40);
// The addresses run against the NAME order, so a lookup that picked the lowest address would write
// to the wrong unit and fail the test.
constexpr uint8_t kFirstAddress = 38;
constexpr uint8_t kSecondAddress = 37;
// The serial number as the controller expects it, in decimal: 0x2040 is "8256".
const std::string kSerial = std::to_string(0x2040);

// The texts are pasted in without escaping, so they must not contain quotes or backslashes.
std::string request(const std::string& instance, const std::string& field,
                    const std::string& value) {
  return R"({"data_instance":")" + instance + R"(","field_name":")" + field + R"(","value":")" +
         value + R"("})";
}

// Puts both units on the simulated bus before the port is opened and waits until the program knows
// them, so each test can write at once.
class FieldDataControllerTest : public Testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    for (const auto& [name, address] :
         {std::pair{kFirstUnit, kFirstAddress}, std::pair{kSecondUnit, kSecondAddress}}) {
      Simulator::BusNode unit;
      unit.address = address;
      unit.name = name;
      unit.modelId = 24;
      unit.product.modelId = "JQA-1";
      unit.product.softwareVersion = "1.000,1.100";
      unit.product.serialCode = kSerial;
      gateway.addBusNode(unit);
    }
    openPort();
    // Known with their serial numbers, and listed (the clock stands still from here on).
    ASSERT_TRUE(tickUntil([&] {
      for (uint64_t name : {kFirstUnit, kSecondUnit}) {
        const auto d = runtimeManager->findDevice(name, "N2K");
        if (!d || d->getProductInfo().getSerialNumber() != 0x2040) return false;
      }
      return true;
    }));
  }

  FieldDataController& fieldData() { return *routeHandler->getFieldDataController(); }
  // Counts the group functions the gateway has received, which lets a test show that a refused
  // request sent nothing.
  size_t sent() const { return gateway.groupFunctions().size(); }
};

TEST_F(FieldDataControllerTest, EngineHoursGoToTheFirstDeviceWithTheSerialNumber) {
  SignalRecorder<ErrorData> errors(fieldData().errorSignal());
  // The instance is given in hexadecimal to cover the C notation: 0x10 is instance 16.
  std::string text = request("0x10", "Engine Hours", "3600");
  fieldData().putFieldData(text, {kSerial});

  const auto written = gateway.groupFunctions();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].destination, kFirstAddress);
  // Write Fields on 127489, unique ID 1, instance 16 in field 1, 3600 s in field 7.
  EXPECT_EQ(written[0].data, (std::vector<uint8_t>{0x05, 0x01, 0xF2, 0x01, 0x01, 0x01, 0x01, 0x01,
                                                   0x10, 0x07, 0x10, 0x0E, 0x00, 0x00}));
  EXPECT_EQ(text, "3600") << "the hours in the node's reply";
  EXPECT_EQ(gateway.nodeEngineHours(kFirstAddress, 16), 3600u);
  // The second unit has the same serial number and must stay untouched.
  EXPECT_EQ(gateway.nodeEngineHours(kSecondAddress, 16), 0u);
  EXPECT_TRUE(errors.values().empty());
}

// Each case fails one check in write and is valid in its other parts, so the message shows which
// check refused it.
TEST_F(FieldDataControllerTest, RefusedRequestsSendNothingAndSayWhy) {
  SignalRecorder<ErrorData> errors(fieldData().errorSignal());
  struct Case {
    std::string serial;
    std::string request;
    std::string message;
  };
  const Case cases[] = {
      {kSerial, request("256", "Engine Hours", "1"), "data_instance value out of range (0-255)"},
      {kSerial, request("-1", "Engine Hours", "1"), "data_instance value out of range (0-255)"},
      {kSerial, request("one", "Engine Hours", "1"), "data_instance value out of range (0-255)"},
      {kSerial, request("1", "Engine Speed", "1"), "FieldDataController::write invalid property"},
      {kSerial, request("1", "Engine Hours", "-1"), "value out of range (0-4294967295)"},
      {kSerial, request("1", "Engine Hours", "4294967296"), "value out of range (0-4294967295)"},
      {"9999", request("1", "Engine Hours", "1"), "failed to get device info"},
      {"12ab", request("1", "Engine Hours", "1"), "serial number '12ab' is not a number"},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request + " to " + c.serial);
    std::string text = c.request;
    fieldData().putFieldData(text, {c.serial});
    EXPECT_EQ(text, c.request) << "the request stays as it was";
    EXPECT_EQ(sent(), 0u);
    const auto values = errors.values();
    // Exactly one new error per case: `n` grows by one each time round, so a missing or doubled
    // report fails here.
    ASSERT_EQ(values.size(), ++n);
    // The code is -4458 in all cases, even for the unknown device, whose exception carries -4459,
    // because write reports what it catches under one code.
    EXPECT_EQ(values.back(), (ErrorData{"Field Write Error", c.message, -4458}));
  }

  std::string text = request("1", "Engine Hours", "1");
  // Caught by hand because both the code and the message are checked. This error is thrown before
  // write is entered, so it is not emitted.
  try {
    fieldData().putFieldData(text, {});
    ADD_FAILURE() << "no serial parameter";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -4457);
    EXPECT_EQ(e.message(), "FieldDataController::putFieldData called without serial parameter");
  }
  // The assignment yields `text` itself, which can bind to the non-const reference. The JSON error
  // passes through because write parses ahead of its try block.
  EXPECT_THROW(fieldData().putFieldData(text = "not json", {kSerial}), std::exception);
  EXPECT_EQ(sent(), 0u);
}

TEST_F(FieldDataControllerTest, AnAnswerWithoutHoursLeavesNoNumberAndARefusalIsReported) {
  SignalRecorder<ErrorData> errors(fieldData().errorSignal());
  struct Case {
    Simulator::WriteFieldsAnswer answer;
    // The code passed on by the end point: unlike a caught exception, a refusal or silence keeps
    // its own number in the report.
    int32_t code;  // 0: no error reported
  };
  const Case cases[] = {
      {Simulator::WriteFieldsAnswer::kAcknowledge, 0},
      {Simulator::WriteFieldsAnswer::kErrorAcknowledge, -999},
      {Simulator::WriteFieldsAnswer::kSilent, -2990},
  };
  size_t reported = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The answer is set anew on the same node for each round, replacing the one before.
    gateway.setWriteFieldsAnswer(kFirstAddress, c.answer);
    std::string text = request("2", "Engine Hours", "7200");
    fieldData().putFieldData(text, {kSerial});
    // Empty in all three cases: write clears the request once the command has returned, and none
    // of these answers brings a value to put in.
    EXPECT_EQ(text, "");
    if (c.code != 0) ++reported;
    const auto values = errors.values();
    ASSERT_EQ(values.size(), reported);
    if (c.code != 0) {
      EXPECT_EQ(values.back().caption, "Field Write Error");
      EXPECT_EQ(values.back().code, c.code);
      EXPECT_EQ(values.back().description,
                "Engine hours of instance 2 were not written to device " + kSerial + " (error " +
                    std::to_string(c.code) + ")");
    }
  }
}

// The whole road from the property grid: an edited engine time is written on the discovery
// scheduler by the route handler's field data controller.
TEST_F(FieldDataControllerTest, AnEditedEngineTimeInThePropertyGridIsWritten) {
  Pelorvane::Testing::RecordingGridObserver observer;
  auto properties = routeHandler->devicePropertiesController();
  properties->setGridObserver(&observer);
  // The unit must first report an engine time for instance 3, since that gives the device the one
  // parameter the grid shows as a row.
  ASSERT_TRUE(gateway.sendEngineHours(kFirstAddress, 3, 100));
  sync();
  ASSERT_EQ(device(kFirstUnit)->getParameters().size(), 1u);

  properties->selectDevice(kFirstUnit, "N2K");
  const auto grids = observer.grids();
  ASSERT_GE(grids.size(), 1u);
  const std::shared_ptr<IGridTable> table = grids[0]->getTable("Device Parameters");
  ASSERT_EQ(table->getName(), "Device Parameters");
  // Row 0, column 1 is the value cell. The text is hours, minutes and seconds: 2 x 3600 + 5 = 7205
  // seconds, the number expected at the node below.
  table->setCellMetaData(0, 1, "2:00:05");
  ASSERT_TRUE(gateway.waitForGroupFunctions(1, std::chrono::minutes(1)));
  const auto written = gateway.groupFunctions();
  EXPECT_EQ(written[0].destination, kFirstAddress);
  // Index 8 follows the function code, three PGN bytes, the unique ID, two counts and the field
  // number.
  EXPECT_EQ(written[0].data[8], 3) << "the engine instance";
  // The write ends on the scheduler's worker before the test does.
  std::promise<void> done;
  std::future<void> ran = done.get_future();
  // The task refers to the local promise, so the wait below must finish before the test leaves
  // this scope.
  ASSERT_TRUE(serial().getScheduler()->enqueue([&] { done.set_value(); }));
  ran.wait();
  EXPECT_EQ(gateway.nodeEngineHours(kFirstAddress, 3), 7205u);

  // A refusal reaches the user from the scheduler's worker, never from the editing thread.
  SignalRecorder<ErrorData> errors(fieldData().errorSignal());
  gateway.setWriteFieldsAnswer(kFirstAddress, Simulator::WriteFieldsAnswer::kErrorAcknowledge);
  // Had it been accepted, the node would hold 10800 seconds; the last check expects the earlier
  // 7205.
  table->setCellMetaData(0, 1, "3:00:00");
  ASSERT_TRUE(errors.waitFor(1));
  EXPECT_EQ(errors.values()[0].caption, "Field Write Error");
  EXPECT_NE(errors.threads()[0], std::this_thread::get_id());
  EXPECT_EQ(gateway.nodeEngineHours(kFirstAddress, 3), 7205u);
  // The observer is a local object, so the controller must let go of it before the test returns.
  properties->setGridObserver(nullptr);
}

}  // namespace
}  // namespace Pelorvane::Quayset
