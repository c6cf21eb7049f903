/*
 * Checks the register against the published XMODEM check value and the constructor against update.
 */
#include "foundation/CRC16.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Pelorvane {

TEST(CRC16, XmodemCheckValue) {
  // A zero byte leaves a zero register at zero, so this start adds nothing.
  CRC16 crc(0, 0x1021);
  uint32_t reg = 0;
  for (const char* p = "123456789"; *p != '\0'; ++p) reg = crc.update(static_cast<uint8_t>(*p));
  EXPECT_EQ(reg & 0xFFFF, 0x31C3u);
}

TEST(CRC16, FirstByteIsFedByConstructor) {
  CRC16 viaConstructor('1', 0x1021);
  CRC16 viaUpdate(0, 0x1021);
  viaUpdate.update('1');
  EXPECT_EQ(viaConstructor.update('2') & 0xFFFF, viaUpdate.update('2') & 0xFFFF);
}

}  // namespace Pelorvane
