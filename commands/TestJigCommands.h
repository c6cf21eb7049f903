// Command classes of the test jig: the lid switch, the switches and sensors of the USB port
// under test, and the I2C bus. Built and run by the end point on the caller's thread (see
// Command).
#pragma once

#include "commands/CommandTemplates.h"
#include "commands/MainAppReplies.h"
#include "commands/PortReplies.h"

namespace Pelorvane {

// The flag is 1 when the lid is open.
using GetJigLidMicroswitch =
    BareRequest<kBemJigLidMicroswitch, DecodeU8Result_s, decodeU8Result, 300, 1>;
// 1 selects 500 mA, 0 100 mA.
using SetEutUsbILimitSelect =
    U8Request<kBemEutUsbILimitSelect, DecodeAck_s, decodeCommandAck, 300, 1>;
// 1 enables VBUS.
using SetEutUsbVBUS = U8Request<kBemEutUsbVBUS, DecodeAck_s, decodeCommandAck, 300, 1>;
// 1 enables the D+/D- lines.
using SetEutUsbDPDM = U8Request<kBemEutUsbDPDM, DecodeAck_s, decodeCommandAck, 300, 1>;
// 1 normal operation, 0 a simulated over-current.
using SetEutUsbOCS = U8Request<kBemEutUsbOCS, DecodeAck_s, decodeCommandAck, 300, 1>;
// The flag is 1 in normal operation, 0 after a VBUS over-current.
using GetEutUsbBusFault = BareRequest<kBemEutUsbBusFault, DecodeU8Result_s, decodeU8Result, 300, 1>;
// The flag is 1 when the hub port's power is on.
using GetEutUsbPortPwr = BareRequest<kBemEutUsbPortPwr, DecodeU8Result_s, decodeU8Result, 300, 1>;
using SetI2C_Start = BareRequest<kBemI2CStart, DecodeAck_s, decodeCommandAck, 300, 1>;
using SetI2C_Stop = BareRequest<kBemI2CStop, DecodeAck_s, decodeCommandAck, 300, 1>;
using SetI2C_WriteBytes = CountedRequest<kBemI2CWriteBytes, DecodeAck_s, decodeCommandAck, 300, 1,
                                         encodeSetI2CWriteBytes>;
// The count of bytes to read.
using GetI2C_ReadBytes = U8Request<kBemI2CReadBytes, DecodeArrayU8_s, decodeI2CReadBytes, 300, 1>;

}  // namespace Pelorvane
