// Reads and writes of listed objects as bytes on the bus: one script of (request, answer)
// frames per case, for every kind of type, aborts, octet strings, refused transfers, and
// a file reloaded or freed while a transfer waits. Built once per reader build.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "canopen.h"
#include "co_bus.h"
#include "dd_device.h"
#include "dd_fixture.h"
#include "dd_transfer.h"

using namespace ddt;
using Bytes = std::vector<uint8_t>;

namespace {

// Requests go to 0x600 + 5 = 0x605 and answers come from 0x580 + 5 = 0x585.
constexpr uint8_t node = 5;

// One frame the client must send, with the frame the fake device sends back.
struct Exchange {
    Bytes request;
    Bytes answer;  // empty: the device stays silent
};

// Each byte becomes two hex digits and a space, for example {0x2F, 0x01} gives "2F 01 ". t holds
// those three characters and the terminator.
std::string hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (uint8_t v : b) {
        std::snprintf(t, sizeof t, "%02X ", v);
        s += t;
    }
    return s;
}

class DdObjectTransfer : public testing::Test {
  protected:
    // Eleven objects, one for each type under test, plus [1000]. The bus starts as node 5, and the
    // node is applied so "$NODEID" resolves to 5.
    void SetUp() override {
        load(var("1000", "0x0007", "ro", "DefaultValue=0x191") + var("2001", "0x0001", "rw", value_key() + "1") +
             var("2002", "0x0002", "rw", value_key() + "-2") + var("2006", "0x0006", "rw", value_key() + "0x1234") +
             var("2007", "0x0007", "rw", value_key() + "0x12345678") +
             var("2008", "0x0008", "rw", value_key() + "1.5") + var("2009", "0x0009", "rw", value_key() + "Hello") +
             var("200A", "0x000A", "rw", value_key() + "$NODEID") + var("2010", "0x0010", "rw", value_key() + "-1") +
             var("2011", "0x0011", "rw", value_key() + "2.5") +
             var("201B", "0x001B", "rw", value_key() + "0x1122334455667788"));
        cobus::start(node);
        dd_apply_node(node);
    }
    void TearDown() override {
        // The bus stops before the file is freed, and each test starts with nothing loaded.
        cobus::stop();
        dd_free();
    }

    // Matches the index only and takes the first row. Each test index has a single object here.
    // Returns 0 when the index is absent.
    static int row_of(int index) {
        for (int r = 1; r <= dd_object_count(); ++r)
            if (dd_object(r)->index == index) return r;
        return 0;
    }

    // Answers each request of the script in turn and returns what was sent.
    static void script(std::vector<Exchange> steps) {
        // The steps and the position counter are kept in shared pointers. The responder copies the
        // pointers and may run after script() returns, and all its calls then share one position.
        auto shared = std::make_shared<std::vector<Exchange>>(std::move(steps));
        auto next = std::make_shared<size_t>(0);
        cobus::respond([shared, next](const CanMsg& m) {
            // Frames to other IDs, and requests past the end of the script, get no answer.
            if (m.id != 0x600u + node || *next >= shared->size()) return;
            const Bytes& answer = (*shared)[(*next)++].answer;
            if (!answer.empty()) cobus::deliver(cobus::frame(0x580 + node, answer));
        });
        // Records the requests the script expects, in order, for comparison with sent().
        expected_requests.clear();
        for (const Exchange& e : *shared) expected_requests.push_back(hex(e.request));
    }

    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const cobus::Logged& l : cobus::log())
            if (l.dir == 'C') out.push_back(hex(Bytes(l.msg.data, l.msg.data + l.msg.len)));
        return out;
    }

    // Static so that the static script() can fill it; it is defined below the class.
    static std::vector<std::string> expected_requests;
};

std::vector<std::string> DdObjectTransfer::expected_requests;

// Each write must send the file value in little-endian order and use the matching SDO command
// byte: 0x2F, 0x2B, 0x27 and 0x23 carry 1, 2, 3 and 4 bytes expedited. Larger values use 0x21, a
// segmented initiate that gives the size.
TEST_F(DdObjectTransfer, WritesSendTheFileValueBytesOfEachType) {
    const struct {
        int index;
        std::vector<Exchange> frames;
    } cases[] = {
        {0x2001, {{{0x2F, 0x01, 0x20, 0x00, 0x01, 0, 0, 0}, {0x60, 0x01, 0x20, 0x00, 0, 0, 0, 0}}}},
        {0x2002, {{{0x2F, 0x02, 0x20, 0x00, 0xFE, 0, 0, 0}, {0x60, 0x02, 0x20, 0x00, 0, 0, 0, 0}}}},
        {0x2006, {{{0x2B, 0x06, 0x20, 0x00, 0x34, 0x12, 0, 0}, {0x60, 0x06, 0x20, 0x00, 0, 0, 0, 0}}}},
        {0x2007, {{{0x23, 0x07, 0x20, 0x00, 0x78, 0x56, 0x34, 0x12}, {0x60, 0x07, 0x20, 0x00, 0, 0, 0, 0}}}},
        {0x2008, {{{0x23, 0x08, 0x20, 0x00, 0x00, 0x00, 0xC0, 0x3F}, {0x60, 0x08, 0x20, 0x00, 0, 0, 0, 0}}}},
        // INTEGER24 -1 goes out as three bytes.
        {0x2010, {{{0x27, 0x10, 0x20, 0x00, 0xFF, 0xFF, 0xFF, 0x00}, {0x60, 0x10, 0x20, 0x00, 0, 0, 0, 0}}}},
        // Eight bytes: one initiate and two segments.
        {0x2011,
         {{{0x21, 0x11, 0x20, 0x00, 0x08, 0, 0, 0}, {0x60, 0x11, 0x20, 0x00, 0, 0, 0, 0}},
          {{0x00, 0, 0, 0, 0, 0, 0, 0x04}, {0x20, 0, 0, 0, 0, 0, 0, 0}},
          {{0x1D, 0x40, 0, 0, 0, 0, 0, 0}, {0x30, 0, 0, 0, 0, 0, 0, 0}}}},
        {0x201B,
         {{{0x21, 0x1B, 0x20, 0x00, 0x08, 0, 0, 0}, {0x60, 0x1B, 0x20, 0x00, 0, 0, 0, 0}},
          {{0x00, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22}, {0x20, 0, 0, 0, 0, 0, 0, 0}},
          {{0x1D, 0x11, 0, 0, 0, 0, 0, 0}, {0x30, 0, 0, 0, 0, 0, 0, 0}}}},
        // A visible string sends its characters, without the terminator.
        {0x2009,
         {{{0x21, 0x09, 0x20, 0x00, 0x05, 0, 0, 0}, {0x60, 0x09, 0x20, 0x00, 0, 0, 0, 0}},
          {{0x05, 'H', 'e', 'l', 'l', 'o', 0, 0}, {0x20, 0, 0, 0, 0, 0, 0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // The bus log grows across cases, so only the frames after this mark belong to the current
        // case.
        const size_t before = sent().size();
        script(c.frames);
        const int r = row_of(c.index);
        ASSERT_NE(r, 0);
        EXPECT_EQ(dd_write_object(r).code, 0);
        std::vector<std::string> now = sent();
        // The comparison covers every frame sent for this object, in order, and nothing extra.
        EXPECT_EQ(std::vector<std::string>(now.begin() + static_cast<long>(before), now.end()), expected_requests);
        EXPECT_EQ(dd_object(r)->result, 0);
        EXPECT_STREQ(row(r).transaction, "O'K");
    }
}

// An upload starts with 0x40. The answer's command byte gives the length: 0x4B carries 2 bytes,
// 0x47 carries 3, 0x43 carries 4, and 0x41 starts a segmented upload.
TEST_F(DdObjectTransfer, ReadsStoreTheAnswerAndShowIt) {
    // Expedited UNSIGNED16.
    script({{{0x40, 0x06, 0x20, 0x00, 0, 0, 0, 0}, {0x4B, 0x06, 0x20, 0x00, 0xCD, 0xAB, 0, 0}}});
    int r = row_of(0x2006);
    EXPECT_EQ(dd_read_object(r).code, 0);
    EXPECT_EQ(sent(), expected_requests);
    // Bytes CD AB in little-endian order give 0xABCD.
    EXPECT_STREQ(row(r).read_value, "0xABCD");
    EXPECT_STREQ(row(r).transaction, "O'K");

    // INTEGER24 -2 arrives as three bytes and shows like the same value from a file.
    script({{{0x40, 0x10, 0x20, 0x00, 0, 0, 0, 0}, {0x47, 0x10, 0x20, 0x00, 0xFE, 0xFF, 0xFF, 0}}});
    r = row_of(0x2010);
    EXPECT_EQ(dd_read_object(r).code, 0);
    // FE FF FF sign-extends to -2 and shows as 32-bit hex, the same way the file's -1 shows as
    // 0xFFFFFFFF.
    EXPECT_STREQ(row(r).read_value, "0xFFFFFFFE");
    // After the flip both the read value and the file value show in decimal.
    dd_flip_radix(r);
    EXPECT_STREQ(row(r).read_value, "-2");
    EXPECT_STREQ(row(r).file_value, "-1");

    // Segmented visible string.
    script({{{0x40, 0x09, 0x20, 0x00, 0, 0, 0, 0}, {0x41, 0x09, 0x20, 0x00, 3, 0, 0, 0}},
            {{0x60, 0, 0, 0, 0, 0, 0, 0}, {0x09, 'a', 'b', 'c', 0, 0, 0, 0}}});
    r = row_of(0x2009);
    EXPECT_EQ(dd_read_object(r).code, 0);
    EXPECT_STREQ(row(r).read_value, "abc");

    // REAL32.
    script({{{0x40, 0x08, 0x20, 0x00, 0, 0, 0, 0}, {0x43, 0x08, 0x20, 0x00, 0x00, 0x00, 0x20, 0x40}}});
    r = row_of(0x2008);
    EXPECT_EQ(dd_read_object(r).code, 0);
    // 00 00 20 40 is the IEEE single 0x40200000, which is 2.5. The text width differs per build.
    EXPECT_STREQ(row(r).read_value, dd_dcf ? "2.500000    " : "2.50000     ");
}

TEST_F(DdObjectTransfer, AServerAbortIsReturnedAndLandsInTheObject) {
    // 0x80 is an abort. Its last four bytes 00 00 02 06, read little-endian, give 0x06020000.
    script({{{0x40, 0x07, 0x20, 0x00, 0, 0, 0, 0}, {0x80, 0x07, 0x20, 0x00, 0x00, 0x00, 0x02, 0x06}}});
    const int r = row_of(0x2007);
    const DdTransfer t = dd_read_object(r);
    EXPECT_EQ(t.code, 0);  // the transfer ran; it failed on the bus
    EXPECT_EQ(t.result, CO_ERR_ABORTED);
    EXPECT_EQ(t.abort_code, 0x06020000u);
    EXPECT_EQ(dd_object(r)->result, CO_ERR_ABORTED);
    EXPECT_EQ(dd_object(r)->abort_code, 0x06020000u);
    EXPECT_STREQ(row(r).transaction, "SDO abort code 0x06020000");
}

TEST_F(DdObjectTransfer, RefusedTransfersSendNothing) {
    // Row 0 and the row after the last are refused before any frame is built.
    EXPECT_EQ(dd_read_object(0).code, DD_ERR_ROW);
    EXPECT_EQ(dd_write_object(dd_object_count() + 1).code, DD_ERR_ROW);
    if constexpr (dd_dcf) {
        // An OCTET_STRING object has only an 8-byte slot here: 252 bytes never move.
        const int r = row_of(0x200A);
        ASSERT_NE(r, 0);
        EXPECT_EQ(dd_read_object(r).code, VAL_ERR_TYPE);
        EXPECT_EQ(dd_write_object(r).code, VAL_ERR_TYPE);
        EXPECT_EQ(dd_object(r)->result, 1);
    } else {
        // Node 0 is refused for both directions. The node is set back afterwards so the remaining
        // steps use node 5.
        co_node_id = 0;
        EXPECT_EQ(dd_read_object(row_of(0x2007)).code, DD_ERR_NODE);
        EXPECT_EQ(dd_write_object(row_of(0x2007)).code, DD_ERR_NODE);
        co_node_id = node;
        // An empty octet download buffer is refused with VAL_ERR_EMPTY and sends nothing.
        octet_down_len = 0;
        EXPECT_EQ(dd_write_object(row_of(0x200A)).code, VAL_ERR_EMPTY);
    }
    // Ticks run first, so any frame that had been queued would reach the log before the check.
    cobus::run_ticks(2);
    EXPECT_TRUE(sent().empty());
}

TEST_F(DdObjectTransfer, EdsOctetStringsAndTypedWriteValues) {
    if constexpr (dd_eds) {
        // Upload of 10 bytes into the octet buffer.
        script({{{0x40, 0x0A, 0x20, 0x00, 0, 0, 0, 0}, {0x41, 0x0A, 0x20, 0x00, 10, 0, 0, 0}},
                {{0x60, 0, 0, 0, 0, 0, 0, 0}, {0x00, 1, 2, 3, 4, 5, 6, 7}},
                {{0x70, 0, 0, 0, 0, 0, 0, 0}, {0x19, 8, 9, 10, 0, 0, 0, 0}}});
        const int r = row_of(0x200A);
        EXPECT_EQ(dd_read_object(r).code, 0);
        EXPECT_EQ(sent(), expected_requests);
        EXPECT_EQ(octet_up_len, 10);
        EXPECT_EQ(Bytes(octet_up_buf, octet_up_buf + 10), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        // An octet read shows its byte count instead of the bytes.
        EXPECT_STREQ(row(r).read_value, "10 byte(s) processed");

        // Download of the prepared bytes; a refused download empties the buffer.
        std::memcpy(octet_down_buf, "\x01\x02\x03", 3);
        octet_down_len = 3;
        // Three bytes go out expedited with 0x27, and the device aborts with 0x06010000.
        script({{{0x27, 0x0A, 0x20, 0x00, 1, 2, 3, 0}, {0x80, 0x0A, 0x20, 0x00, 0, 0, 0x01, 0x06}}});
        EXPECT_EQ(dd_write_object(r).code, 0);
        EXPECT_EQ(dd_object(r)->result, CO_ERR_ABORTED);
        EXPECT_EQ(octet_down_len, 0);

        // Typed write values and radix flips.
        const int u16 = row_of(0x2006);
        EXPECT_EQ(dd_set_write_value("0x55", u16, false), VAL_OK);
        EXPECT_STREQ(row(u16).file_value, "0x0055");
        // Empty text with the flip flag set only switches the radix, so 0x55 shows as 85.
        EXPECT_EQ(dd_set_write_value("", u16, true), 0);
        EXPECT_STREQ(row(u16).file_value, "85");
        EXPECT_EQ(dd_set_write_value(" new text ", row_of(0x2009), false), VAL_OK);
        // The leading space is dropped and the trailing one kept.
        EXPECT_STREQ(row(row_of(0x2009)).file_value, "new text ");
        EXPECT_EQ(dd_set_write_value("1", 0, false), DD_ERR_ROW);

        // A typed text that is no value of the type keeps the write value before it, and
        // nothing is sent until a value that fits is typed.
        const size_t quiet = sent().size();
        for (const char* bad : {"-1", "70000", "12x", "  "}) {
            SCOPED_TRACE(bad);
            const int16_t status = dd_set_write_value(bad, u16, false);
            // "-1" and "70000" lie outside the range of UNSIGNED16 (0..65535), and "12x" is not a
            // number; all three give VAL_ERR_RANGE. Text of only spaces gives VAL_ERR_EMPTY.
            EXPECT_EQ(status, *bad == ' ' ? VAL_ERR_EMPTY : VAL_ERR_RANGE);
            EXPECT_STREQ(row(u16).file_value, "85");
            // A write after a refused text returns the same status and sends nothing.
            EXPECT_EQ(dd_write_object(u16).code, status);
        }
        EXPECT_EQ(dd_set_write_value("", row_of(0x2009), false), VAL_ERR_EMPTY);
        EXPECT_STREQ(row(row_of(0x2009)).file_value, "new text ");
        EXPECT_EQ(dd_write_object(row_of(0x2009)).code, VAL_ERR_EMPTY);
        cobus::run_ticks(2);
        EXPECT_EQ(sent().size(), quiet);
        EXPECT_EQ(dd_set_write_value("0x77", u16, false), VAL_OK);
        script({{{0x2B, 0x06, 0x20, 0x00, 0x77, 0, 0, 0}, {0x60, 0x06, 0x20, 0x00, 0, 0, 0, 0}}});
        const size_t before = sent().size();
        EXPECT_EQ(dd_write_object(u16).code, 0);
        // A value that fits sends exactly one expedited frame with 0x2B and 0x77.
        EXPECT_EQ(sent().back(), expected_requests[0]);
        EXPECT_EQ(sent().size(), before + 1);
    }
}

// A handler running inside the transfer's wait tries to replace or free the file.
TEST_F(DdObjectTransfer, AFileCanNotBeReplacedOrFreedUnderAWaitingTransfer) {
    const std::string other = write_file(
        "other.txt", var("1000", "0x0007", "ro", "DefaultValue=1") + var("3000", "0x0007", "rw", value_key() + "1"));
    const int r = row_of(0x2007);
    int16_t load_result = 0;
    bool tried = false;
    // Only upload requests, command 0x40, get the answer 01 02 03 04.
    cobus::respond([&](const CanMsg& m) {
        if (m.id == 0x600u + node && m.data[0] == 0x40)
            cobus::deliver(cobus::frame(0x580 + node, {0x43, 0x07, 0x20, 0x00, 1, 2, 3, 4}), 3);
    });
    cobus::on_tick([&] {
        // The handler tries once, and only while a transfer is waiting.
        if (tried || !dd_transfer_in_progress()) return;
        tried = true;
        load_result = dd_load(other.c_str());
    });
    EXPECT_EQ(dd_read_object(r).code, 0);
    EXPECT_TRUE(tried);
    EXPECT_EQ(load_result, DD_ERR_BUSY);
    // The file stayed and received the value.
    EXPECT_EQ(dd_object(r)->index, 0x2007);
    // Bytes 01 02 03 04, read little-endian, show as 0x04030201.
    EXPECT_STREQ(row(r).read_value, "0x04030201");

    // A free requested meanwhile happens when the transfer ends; the value is dropped.
    tried = false;
    int16_t free_result = 0;
    cobus::on_tick([&] {
        // The responder set above still answers, so this read waits as the first one did.
        if (tried || !dd_transfer_in_progress()) return;
        tried = true;
        free_result = dd_free();
    });
    // The read reports DD_ERR_BUSY because a free was requested during its wait. The free then
    // takes place as the transfer ends, so no objects are left.
    EXPECT_EQ(dd_read_object(r).code, DD_ERR_BUSY);
    EXPECT_EQ(free_result, DD_ERR_BUSY);
    EXPECT_EQ(dd_object_count(), 0);
    EXPECT_FALSE(dd_transfer_in_progress());
    // The tick handler is cleared, so the next load is not interrupted.
    cobus::on_tick(nullptr);
    // Loading works again afterwards.
    EXPECT_EQ(dd_load(other.c_str()), 0);
    // The other file gives one listed object in the DCF build and two in the EDS build, as in
    // TablesGrowPastTheirFirstCapacities.
    EXPECT_EQ(dd_object_count(), dd_dcf ? 1 : 2);
}

TEST_F(DdObjectTransfer, TheIdentityIsReadItemByItemAndTheFirstFailureIsLatched) {
    // The requests go in order: 1000, 1018 sub 1 to sub 4, then 1008. The abort on sub 2 does not
    // stop the later reads.
    script({{{0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}, {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x03, 0x00}},
            {{0x40, 0x18, 0x10, 0x01, 0, 0, 0, 0}, {0x43, 0x18, 0x10, 0x01, 0xA7, 0x03, 0, 0}},
            {{0x40, 0x18, 0x10, 0x02, 0, 0, 0, 0}, {0x80, 0x18, 0x10, 0x02, 0x11, 0x00, 0x09, 0x06}},
            {{0x40, 0x18, 0x10, 0x03, 0, 0, 0, 0}, {0x43, 0x18, 0x10, 0x03, 0x01, 0x00, 0x02, 0x00}},
            {{0x40, 0x18, 0x10, 0x04, 0, 0, 0, 0}, {0x43, 0x18, 0x10, 0x04, 0x78, 0x56, 0x34, 0x12}},
            {{0x40, 0x08, 0x10, 0x00, 0, 0, 0, 0}, {0x47, 0x08, 0x10, 0x00, 'D', 'e', 'v', 0}}});
    const DdIdentity id = dd_read_identity();
    EXPECT_EQ(sent(), expected_requests);
    EXPECT_EQ(id.node_id, node);
    // The aborted product code leaves out its present flag and stays 0.
    EXPECT_EQ(id.present, DD_ID_DEVICE_TYPE | DD_ID_VENDOR | DD_ID_REVISION | DD_ID_SERIAL);
    // Bytes 91 01 03 00 read as 0x00030191. The device's value is stored as read, not the file's
    // 0x191.
    EXPECT_EQ(id.device_type, 0x00030191u);
    EXPECT_EQ(id.vendor_id, 0x3A7u);
    EXPECT_EQ(id.product_code, 0u);
    EXPECT_EQ(id.serial, 0x12345678u);
    EXPECT_STREQ(id.name, "Dev");
    // The error fields keep the first failure, 1018 sub 2 with 0x06090011 (bytes 11 00 09 06), and
    // no later item overwrites it.
    EXPECT_EQ(co_err_index, 0x1018);
    EXPECT_EQ(co_err_subindex, 2);
    EXPECT_EQ(co_err_abort_code, 0x06090011u);
}

TEST(DdIdentityCompare, DeviceTypeVendorAndProductDecide) {
    // The identities differ only in the fields changed below. no_vendor differs from the file
    // identity only in its present flags.
    const DdIdentity file{5, 0x191, 0x3A7, 0x10203, 1, 2, DD_ID_COMPARED | DD_ID_REVISION, "file"};
    DdIdentity other_revision = file;
    other_revision.revision = 9;
    DdIdentity other_product = file;
    other_product.product_code = 0x10204;
    DdIdentity no_vendor = file;
    no_vendor.present &= ~DD_ID_VENDOR;
    const struct {
        const DdIdentity& file;
        const DdIdentity& device;
        DdIdMatch expected;
    } cases[] = {
        {file, file, DdIdMatch::match},
        {file, other_revision, DdIdMatch::match},
        {file, other_product, DdIdMatch::differs},
        {file, no_vendor, DdIdMatch::device_incomplete},
        {no_vendor, file, DdIdMatch::file_incomplete},
        {no_vendor, no_vendor, DdIdMatch::device_incomplete},
    };
    for (const auto& c : cases) EXPECT_EQ(dd_compare_identity(c.file, c.device), c.expected);
}

TEST_F(DdObjectTransfer, ACheckComparesTheValueReadWithTheFileValueAsShown) {
    // The read value is compared with the file value as it is shown.
    const int r = row_of(0x2006);  // file value 0x1234
    const struct {
        Bytes answer;
        int16_t result;
        bool differs;
    } cases[] = {
        {{0x4B, 0x06, 0x20, 0x00, 0x34, 0x12, 0, 0}, CO_OK, false},
        {{0x4B, 0x06, 0x20, 0x00, 0x35, 0x12, 0, 0}, CO_OK, true},
        // A failed read is an error, not a difference.
        {{0x80, 0x06, 0x20, 0x00, 0x00, 0x00, 0x02, 0x06}, CO_ERR_ABORTED, false},
    };
    for (const auto& c : cases) {
        script({{{0x40, 0x06, 0x20, 0x00, 0, 0, 0, 0}, c.answer}});
        DdRowText t{};
        const DdCheck check = dd_check_object(r, &t);
        EXPECT_EQ(check.code, 0);
        EXPECT_EQ(check.result, c.result);
        EXPECT_EQ(check.differs, c.differs) << t.read_value;
        // The check fills the file column and does not change the file value.
        EXPECT_STREQ(t.file_value, "0x1234");
    }
    DdRowText t{};
    EXPECT_EQ(dd_check_object(dd_object_count() + 1, &t).code, DD_ERR_ROW);
}

TEST_F(DdObjectTransfer, StoreAndRestoreSendTheirSignatures) {
    // Store writes the four bytes "save" to 1010 sub 1, and restore writes "load" to 1011 sub 4,
    // each with 0x23, four bytes expedited.
    script({{{0x23, 0x10, 0x10, 0x01, 's', 'a', 'v', 'e'}, {0x60, 0x10, 0x10, 0x01, 0, 0, 0, 0}},
            {{0x23, 0x11, 0x10, 0x04, 'l', 'o', 'a', 'd'}, {0x80, 0x11, 0x10, 0x04, 0x11, 0x00, 0x09, 0x06}}});
    EXPECT_EQ(dd_store_command(DD_STORE, 1), CO_OK);
    EXPECT_EQ(dd_store_command(DD_RESTORE, 4), CO_ERR_ABORTED);
    // A command that is neither store nor restore returns CO_ERR_ARG and sends nothing, so only
    // the two scripted requests appear in the log.
    EXPECT_EQ(dd_store_command(0x2000, 1), CO_ERR_ARG);
    EXPECT_EQ(sent(), expected_requests);
}

}  // namespace
