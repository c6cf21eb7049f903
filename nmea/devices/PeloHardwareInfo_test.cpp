/*
 * Checks the two ways of filling the hardware information, from a bootloader text and from a
 * reply, together with the codes derived from each. Tables of cases give the expected IDs, and a
 * separate test makes sure that an unknown text leaves an earlier model in place.
 */
#include "nmea/devices/PeloHardwareInfo.h"

#include <gtest/gtest.h>

#include "nmea/devices/testing/IdentityFrames.h"

namespace Pelorvane {
namespace {

// The unknown values must be in place without any call, since the derived codes are not computed
// in the constructor.
TEST(PeloHardwareInfoTest, FreshObjectIsUnknown) {
  const PeloHardwareInfo h;
  EXPECT_EQ(h.getModelId(), 0xFFFF);
  EXPECT_EQ(h.getModelSubId(), 0xFFFF);
  EXPECT_FALSE(h.getProductModel().isKnown());
  EXPECT_EQ(h.getPlatformId(), -1);
  EXPECT_EQ(h.getProcessorCode(), 255);
  EXPECT_EQ(h.getState().state, 0);
}

TEST(PeloHardwareInfoTest, ModelFromBootloaderText) {
  struct Case {
    const char* text;
    uint16_t model, sub;
    int16_t platform, processor;
  };
  // The rows cover both exact tables and the marker search between them. Those with "[LM0009]" and
  // "no code" show the difference between an unlisted code, which keeps sub ID 3, and a missing
  // one, which leaves both IDs unknown.
  const Case cases[] = {
      {"PELO-BOOT-1 [0]", 24, 2, 0, 9},
      {"OXV-BOOT-1 [1]", 43, 41, 1, 11},
      {"OXV-BOOT-1 [2]", 44, 34, 2, 12},
      {"OXV-BOOT-1 [3]", 11, 4, 3, 12},
      {"OXV-BOOT-F4 [4]", 48, 41, 4, 15},
      {"v2 PELO-BOOT-1 [5] x [LM000E]", 14, 3, 5, 8},
      {"PELO-BOOT-1 [5] [LM0007]", 7, 3, 5, 8},
      {"PELO-BOOT-1 [5] [LM0009]", 0xFFFF, 3, -1, 255},
      {"PELO-BOOT-1 [5] no code", 0xFFFF, 0xFFFF, -1, 255},
      {"PELO-BOOT-1 [6] [LM000E]", 14, 9, 6, 8},
      {"PELO-BOOT-1 [7]", 0xFFFF, 0xFFFF, -1, 255},
      {"OXV-BOOT-F4 [8]", 52, 34, 8, 15},
      {"OXV-BOOT-F4 [A]", 57, 4, 10, 15},
      {"OXV-BOOT-F4 [B]", 58, 2, 11, 15},
      {"OXV-BOOT-1 [C]", 0xFFFF, 0xFFFF, -1, 255},
      {"OXV-BOOT-1 [E]", 63, 0xFFFF, -1, 255},
      {"JQA-1 [0]", 24, 2, 0, 9},
      {"JQA-1 (hv P8B5)", 24, 2, 0, 9},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so that a text without a match cannot pass on the values of
    // the previous row.
    PeloHardwareInfo h;
    h.setModelFromBootloaderText(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(h.getIdentityText(), c.text);
    EXPECT_EQ(h.getModelId(), c.model);
    EXPECT_EQ(h.getModelSubId(), c.sub);
    EXPECT_EQ(h.getPlatformId(), c.platform);
    EXPECT_EQ(h.getProcessorCode(), c.processor);
  }
}

TEST(PeloHardwareInfoTest, UnmatchedTextOnlyStoresTheText) {
  PeloHardwareInfo h;
  // Starts from a known model, so that an unwanted change would show.
  h.setModelFromBootloaderText("OXV-BOOT-1 [1]");
  // The second text differs from a known one only by a trailing space, and the last has a model
  // code but no bootloader marker.
  for (const char* text : {"", "OXV-BOOT-1 [1] ", "KDF-1", "[LM000E]"}) {
    h.setModelFromBootloaderText(text);
    EXPECT_EQ(h.getIdentityText(), text);
    EXPECT_EQ(h.getModelId(), 43);
    EXPECT_EQ(h.getModelSubId(), 41);
  }
}

TEST(PeloHardwareInfoTest, ApplyReplacesPlaceholderSubIds) {
  struct Case {
    uint16_t model, sub, expectedSub;
    int16_t platform, processor;
  };
  // The first three rows have their sub ID replaced. Model 14 keeps 661, which selects no platform
  // although the processor code is still 8; with sub ID 9 it gets platform 6.
  const Case cases[] = {
      {43, 661, 41, 1, 11},  {44, 0xCCCC, 34, 2, 12}, {11, 665, 4, 3, 12},
      {14, 661, 661, -1, 8}, {14, 9, 9, 6, 8},        {50, 3, 3, 7, 255},
      {59, 1, 1, 12, 255},   {24, 2, 2, 0, 9},        {70, 1, 1, -1, 255},
  };
  for (const Case& c : cases) {
    PeloHardwareInfo h;
    h.apply(testing::hardwareReply(c.model, c.sub, OPMODE_CONVERT));
    SCOPED_TRACE(c.model);
    // A fresh object has state 0, so 5 shows that apply() marked the information valid.
    EXPECT_EQ(h.getState().state, 5);
    EXPECT_EQ(h.getModelId(), c.model);
    EXPECT_EQ(h.getModelSubId(), c.expectedSub);
    EXPECT_EQ(h.getPlatformId(), c.platform);
    EXPECT_EQ(h.getProcessorCode(), c.processor);
    EXPECT_EQ(h.getOperatingMode(), OPMODE_CONVERT);
    EXPECT_EQ(h.getSerialNumber(), 4242u);
  }
}

}  // namespace
}  // namespace Pelorvane
