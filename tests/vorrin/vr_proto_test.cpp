// Vorrin's device protocol without widgets or bus: which frames land in which values, the
// device message texts and colours, and the identity check.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "hv_common.h"
#include "vr_proto.h"

namespace {

// The frame's length is the byte count cast to 8 bits, but at most eight bytes are copied; data
// bytes not copied stay 0 from the value-initialised CanMsg.
CanMsg frame(uint32_t id, std::vector<uint8_t> bytes) {
    CanMsg m{};
    m.id = id;
    m.len = static_cast<uint8_t>(bytes.size());
    for (size_t i = 0; i < bytes.size() && i < 8; ++i) m.data[i] = bytes[i];
    return m;
}

// 8 bytes: two little-endian 32-bit values.
CanMsg pair_frame(uint32_t id, int32_t a, int32_t b) {
    // For example, a = -5 gives data bytes FB FF FF FF, lowest byte first.
    CanMsg m{};
    m.id = id;
    m.len = 8;
    for (int i = 0; i < 4; ++i) {
        m.data[i] = static_cast<uint8_t>(static_cast<uint32_t>(a) >> (8 * i));
        m.data[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(b) >> (8 * i));
    }
    return m;
}

// Channels (1-based) whose ADC value is not 0.
std::vector<int> filled_channels() {
    std::vector<int> out;
    // vr_adc_value is global state shared by all tests, which is why each case begins with
    // vr_proto_reset.
    for (int i = 0; i < HV_DAC_CHANNELS; ++i)
        if (vr_adc_value[i] != 0) out.push_back(i + 1);
    return out;
}

// vr_device_message writes the text into the buffer and returns the colour name, which is handed
// back through colour when asked for.
std::string message(int16_t event, uint16_t code, uint8_t reg, std::string* colour = nullptr) {
    char text[400];
    const char* c = vr_device_message(event, code, reg, text, sizeof text);
    if (colour) *colour = c;
    return text;
}

}  // namespace

// Each range's base is 0x180, 0x280, 0x380 or 0x480 plus 16 times the node, and frame k of a range
// carries its channels 2k+1 and 2k+2. For example, 0x2B5 for node 3 is frame 5 of range 1 (base
// 0x2B0), so it carries channels 33 + 10 = 43 and 44.
TEST(VorrinProto, AdcPdoOfEveryRangeFillsItsTwoChannels) {
    struct Case {
        uint8_t node;
        uint32_t id;
        int first_channel;  // the frame carries this channel and the next
    };
    const Case cases[] = {
        {1, 0x190, 1},  {1, 0x19F, 31},  {1, 0x290, 33}, {1, 0x29F, 63}, {1, 0x390, 65},  {1, 0x39F, 95},
        {1, 0x490, 97}, {1, 0x49F, 127}, {3, 0x2B5, 43}, {7, 0x1F0, 1},  {7, 0x4FF, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << int(c.node) << " id 0x" << std::hex << c.id);
        vr_proto_reset();
        vr_set_adc_bases(c.node);
        // The extreme values show that both halves are decoded as signed 32-bit numbers with no
        // clipping.
        EXPECT_TRUE(vr_decode_frame(pair_frame(c.id, -123456, 0x7FFFFFFF), c.node));
        EXPECT_EQ(filled_channels(), (std::vector<int>{c.first_channel, c.first_channel + 1}));
        EXPECT_EQ(vr_adc_value[c.first_channel - 1], -123456);
        EXPECT_EQ(vr_adc_value[c.first_channel], 0x7FFFFFFF);
        // A decoded ADC frame asks for a redraw and raises no device event.
        EXPECT_EQ(vr_values_changed, VR_VALUES_REDRAW);
        EXPECT_EQ(vr_device_event, 0);
    }
}

TEST(VorrinProto, FramesOutsideTheNodesRangesAreLeftAlone) {
    struct Case {
        const char* why;
        uint8_t node;  // node the bases were set for and frames are decoded for
        uint32_t id;
    };
    // These cases lie next to node 1's range edges (0x190..0x19F and 0x490..0x49F), or on other
    // nodes' ids, or on nodes 9 and up, which get no ranges.
    const Case cases[] = {
        {"just below range 0", 1, 0x18F},
        {"just above range 0", 1, 0x1A0},
        {"TPDO1 of the node itself", 1, 0x181},
        {"just above range 3", 1, 0x4A0},
        {"another node's range", 2, 0x190},
        {"node 9 has no ADC ranges", 9, 0x185},
        {"node 9, frame of the unset range 1", 9, 0x28A},
        {"heartbeat", 1, 0x701},
        {"SDO answer", 1, 0x581},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        vr_proto_reset();
        vr_set_adc_bases(c.node);
        // For a frame that is not the node's own, decode returns false and touches neither values,
        // flags nor events.
        EXPECT_FALSE(vr_decode_frame(pair_frame(c.id, 5, 6), c.node));
        EXPECT_TRUE(filled_channels().empty());
        EXPECT_EQ(vr_values_changed, VR_VALUES_NONE);
        EXPECT_EQ(vr_device_event, 0);
    }
}

TEST(VorrinProto, BeforeIdentificationOtherNodesTpdo1IsNotTakenForAdcValues) {
    vr_proto_reset();
    EXPECT_FALSE(vr_adc_bases_set());
    // Without bases, the TPDO1 ids 0x181..0x18F of nodes 1 to 15 must not be read as ADC frames.
    // Setting bases for node 8 afterwards leaves them unset again.
    for (uint32_t id = 0x181; id <= 0x18F; ++id) vr_decode_frame(pair_frame(id, 1, 1), 3);
    EXPECT_TRUE(filled_channels().empty());
    vr_set_adc_bases(2);
    EXPECT_TRUE(vr_adc_bases_set());
    vr_set_adc_bases(8);
    EXPECT_FALSE(vr_adc_bases_set());
}

// The node's TPDOs at 0x280, 0x380 and 0x480 plus the node each fill two consecutive analogue
// inputs, giving six in all. INT32_MIN is written as -2147483647 - 1 because the literal
// 2147483648 does not fit an int.
TEST(VorrinProto, CiA401PdosFillTheAnalogueInputsInPairs) {
    vr_proto_reset();
    EXPECT_TRUE(vr_decode_frame(pair_frame(0x285, 2500, 1800), 5));
    EXPECT_TRUE(vr_decode_frame(pair_frame(0x385, -40, 41), 5));
    EXPECT_TRUE(vr_decode_frame(pair_frame(0x485, 42, -2147483647 - 1), 5));
    EXPECT_EQ(std::vector<int32_t>(vr_analog_input, vr_analog_input + 6),
              (std::vector<int32_t>{2500, 1800, -40, 41, 42, -2147483647 - 1}));
    EXPECT_EQ(vr_values_changed, VR_VALUES_REDRAW);
    // Another node's inputs are not ours.
    EXPECT_FALSE(vr_decode_frame(pair_frame(0x286, 1, 1), 5));
    EXPECT_EQ(vr_analog_input[0], 2500);
}

TEST(VorrinProto, ShortPdoIsReportedAndChangesNoValue) {
    // Node 5: its three CiA 401 TPDOs and its first ADC PDO (0x1D0).
    for (uint32_t id : {0x285u, 0x385u, 0x485u, 0x1D0u}) {
        SCOPED_TRACE(id);
        vr_proto_reset();
        vr_set_adc_bases(5);
        // The preset 77 shows that a short frame writes no input.
        vr_analog_input[0] = 77;
        CanMsg m = pair_frame(id, 1, 2);
        m.len = 4;
        // A four-byte PDO on one of the node's ids is still claimed (true), but it only raises the
        // length event.
        EXPECT_TRUE(vr_decode_frame(m, 5));
        EXPECT_EQ(vr_device_event, HV_EVENT_PDO_LENGTH);
        EXPECT_EQ(vr_analog_input[0], 77);
        EXPECT_TRUE(filled_channels().empty());
        EXPECT_EQ(vr_values_changed, VR_VALUES_NONE);
    }
    EXPECT_EQ(message(HV_EVENT_PDO_LENGTH, 0, 0), "Invalid received PDO length");
}

TEST(VorrinProto, EmergencyFramesAreStoredWhenTheyCarryTheirCodeAndReportedWhenNot) {
    struct Case {
        const char* why;
        CanMsg msg;
        int16_t event;
        uint16_t code;  // stored afterwards; 0x1234 / 0x56 is what was stored before
        uint8_t reg;
    };
    // The emergency COB-ID is 0x80 plus the node, 0x083 for node 3. The code is read little-endian
    // from bytes 0 and 1, and the register from byte 2. The 0xFF bytes set past each length must
    // not be read.
    CanMsg stale = frame(0x083, {0x80, 0x00});
    stale.data[2] = 0xFF;  // bytes beyond the length are not the frame's
    CanMsg code_only = frame(0x083, {0x80});
    code_only.data[1] = 0xFF;
    const Case cases[] = {
        {"eight bytes", frame(0x083, {0x81, 0x81, 0x05, 1, 2, 3, 4, 5}), HV_EVENT_EMCY, 0x8181, 0x05},
        {"code and register", frame(0x083, {0x81, 0x81, 0x05}), HV_EVENT_EMCY, 0x8181, 0x05},
        {"code only: the register reads 0", stale, HV_EVENT_EMCY, 0x0080, 0},
        {"one byte: no code", code_only, VR_EVENT_EMCY_LENGTH, 0x1234, 0x56},
        {"no data: no code, never 0000h", frame(0x083, {}), VR_EVENT_EMCY_LENGTH, 0x1234, 0x56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        vr_proto_reset();
        // The presets reveal whether decoding overwrote the stored code and register: a frame
        // without a full code leaves 0x1234 and 0x56 in place.
        vr_emcy_code = 0x1234;
        vr_emcy_register = 0x56;
        EXPECT_TRUE(vr_decode_frame(c.msg, 3));
        EXPECT_EQ(vr_device_event, c.event);
        EXPECT_EQ(vr_emcy_code, c.code);
        EXPECT_EQ(vr_emcy_register, c.reg);
    }
    std::string colour;
    EXPECT_EQ(message(VR_EVENT_EMCY_LENGTH, 0, 0, &colour), "Invalid received emergency length");
    EXPECT_EQ(colour, "Orange");
    // SYNC (0x080) is nobody's emergency, and other nodes' emergencies are not ours.
    vr_proto_reset();
    // With node 0, 0x080 is SYNC and not an emergency, and 0x084 is node 4's emergency, so neither
    // raises an event.
    EXPECT_FALSE(vr_decode_frame(frame(0x080, {1, 2, 3}), 0));
    EXPECT_FALSE(vr_decode_frame(frame(0x084, {1, 2, 3}), 3));
    EXPECT_FALSE(vr_decode_frame(frame(0x084, {}), 3));
    EXPECT_EQ(vr_device_event, 0);
}

TEST(VorrinProto, DeviceMessageTextsAndColours) {
    struct Case {
        uint16_t code;
        const char* text;
        const char* colour;
    };
    const Case cases[] = {
        {0x0000, "Error RESET / NO error", "LightGreen"},
        {0x0080, "Analog input global interrupt disabled", "Yellow"},
        {0x0042, "Error RESET / NO error", "Yellow"},
        {0x8180, "CAN software overrun", "Orange"},
        {0x8181, "CAN hardware overrun", "Orange"},
        {0x8182, "CAN error warning limit", "Orange"},
        {0x8183, "CAN write timeout", "Orange"},
        {0x6280, "Watchdog reboot will follow", "Orange"},
        {0xFF80, "Device is in the error state", "Orange"},
        {0x0100, "???", "Orange"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string colour;
        char head[64];
        snprintf(head, sizeof head, "Emergency code 0x%04X received;    ", c.code);
        EXPECT_EQ(message(HV_EVENT_EMCY, c.code, 0x05, &colour),
                  std::string(head) + c.text + ";    Error register 0x05");
        EXPECT_EQ(colour, c.colour);
    }
    std::string colour;
    // Any other event is shown as "INput error" with its number, in Orange.
    EXPECT_EQ(message(-7, 0, 0, &colour), "INput error -7");
    EXPECT_EQ(colour, "Orange");
}

// As the cases show, the vendor must match exactly, bits 24..31 and bit 23 of the device type are
// ignored while bit 22 counts, and only the upper half of the product code (0x0091) is compared.
TEST(VorrinProto, IdentityCheck) {
    struct Case {
        const char* why;
        uint32_t type, vendor, product;
        bool accepted;
    };
    const Case cases[] = {
        {"exact", 0x000C0191, HV_VENDOR_ID, 0x00910000, true},
        {"bit 23 and lower product half ignored", 0x008C0191, HV_VENDOR_ID, 0x00910003, true},
        {"bits 24..31 ignored", 0xFF0C0191, HV_VENDOR_ID, 0x0091FFFF, true},
        {"other vendor", 0x000C0191, HV_VENDOR_ID + 1, 0x00910000, false},
        {"other additional information", 0x000D0191, HV_VENDOR_ID, 0x00910000, false},
        {"other profile", 0x000C0192, HV_VENDOR_ID, 0x00910000, false},
        {"bit 22 counts", 0x004C0191, HV_VENDOR_ID, 0x00910000, false},
        {"other product family", 0x000C0191, HV_VENDOR_ID, 0x00510000, false},
        {"nothing read", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(vr_identity_accepted(c.type, c.vendor, c.product), c.accepted);
    }
}

TEST(VorrinProto, IdentityLineNamesRevisionAndSerialOnlyWhenRead) {
    char line[300];
    const uint32_t rev = 0x00010002, serial = 0xDEADBEEF;
    // The revision and serial are passed by pointer, and a null pointer leaves that field out of
    // the line.
    vr_identity_line(line, sizeof line, 3, 0x000C0191, 0x4A5, 0x00910001, &rev, &serial);
    EXPECT_STREQ(line,
                 "Node 3    Device Type 0x000C0191    Vendor ID 0x000004A5    Product Code 0x00910001"
                 "    Revision 0x00010002    Serial 0xDEADBEEF");
    vr_identity_line(line, sizeof line, 127, 1, 2, 3, nullptr, &serial);
    EXPECT_STREQ(line,
                 "Node 127    Device Type 0x00000001    Vendor ID 0x00000002    Product Code 0x00000003"
                 "    Serial 0xDEADBEEF");
    char tiny[20];
    // The line is cut to the buffer: 19 characters plus the terminating zero fit into 20 bytes.
    vr_identity_line(tiny, sizeof tiny, 3, 1, 2, 3, &rev, &serial);
    EXPECT_STREQ(tiny, "Node 3    Device Ty");
}
