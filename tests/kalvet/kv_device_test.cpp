// Kalvet with a simulated device: "Device node", Read, Write DCF values, Check Stored Data,
// Store / RE-store, the radix flip, and devices that abort, answer nonsense or stay silent.
#include "kalvet_rig.h"
#include <cstdio>
#include <cstring>

using namespace kvt;

namespace {

// The SAMPLE_ constants index the rows of this DCF's table.
std::string sample_dcf() { return kvt::source_path("examples/sample_device.dcf"); }

// Loads `dcf`, puts the sample device on node 5 and presses "Device node".
void connect(KalvetRig& b, const std::string& dcf = sample_dcf()) {
    // The device must be on the bus before "Device node" is pressed so the reset and identity
    // reads find it. A failing ASSERT here returns from connect only; the test itself goes on.
    b.add_sample_device(5);
    b.load(dcf);
    ASSERT_TRUE(b.click("device-node"));
}

// Each row whose cell in column col equals text adds one, as the bool converts to 0 or 1.
int rows_with(KalvetRig& b, int col, const std::string& text) {
    int n = 0;
    for (const auto& r : b.table()) n += r[col] == text;
    return n;
}

// This is the device row for the sample device on node 5 when it matches the sample DCF; its
// fields are separated by four spaces.
const std::string DEVICE_LINE =
    "CAN:    Demo analogue I/O module    Node   5    Device Type 0x00030191    Vendor ID 0x000003A7"
    "    Product Code 0x00010203    Revision 0x00020001    Serial 0x12345678";

}  // namespace

TEST(KalvetDevice, MatchingDeviceIsResetSetPreOperationalAndEnablesTheOperations) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    b.add_sample_device(5);
    b.load(sample_dcf());
    // Frames before this index belong to loading; only those of "Device node" are checked.
    const size_t from = th::host().sent.size();
    ASSERT_TRUE(b.click("device-node"));
    auto sent = b.sent_since(from);
    ASSERT_GE(sent.size(), 8u);
    // The first two frames are NMT commands on COB-ID 0 to node 5: reset node (0x81), then enter
    // pre-operational (0x80).
    EXPECT_EQ(sent[0], "000: 81 05");
    EXPECT_EQ(sent[1], "000: 80 05");
    // Next come SDO upload requests (0x40) on 0x605 for 0x1000 sub-index 0 and 0x1018 sub-index 1,
    // with the index low byte first.
    EXPECT_EQ(sent[2], "605: 40 00 10 00 00 00 00 00");
    EXPECT_EQ(sent[3], "605: 40 18 10 01 00 00 00 00");
    EXPECT_EQ(b.status(KV_ROW_DEVICE), DEVICE_LINE);
    // gray100 on both rows means the device and the DCF agree.
    EXPECT_EQ(b.status_colour(KV_ROW_DEVICE), "gray100");
    EXPECT_EQ(b.status_colour(KV_ROW_DCF), "gray100");
    for (const char* on : {"read", "check", "write", "load", "device-node", "restore-all", "restore-comm",
                           "restore-app", "restore-manuf"})
        EXPECT_TRUE(b.sensitive(on)) << on;
    // The node line is filled in after the click returns, so the test waits for it.
    EXPECT_TRUE(b.run_until([&] { return b.status(KV_ROW_NODE) == "Device state:   Pre-operational"; }));
    EXPECT_EQ(b.status(KV_ROW_RESULT), "");
    EXPECT_FALSE(th::host().load_release_disabled);
    // Each time the host was disabled, it was enabled again.
    EXPECT_EQ(th::host().disable_calls, th::host().enable_calls);

    // Loading a DCF again withdraws the match until the next "Device node".
    b.load(sample_dcf());
    // After the reload, the operations that need a matched device are off, while "Device node"
    // stays on.
    for (const char* off : {"read", "check", "write", "store-all"}) EXPECT_FALSE(b.sensitive(off)) << off;
    EXPECT_TRUE(b.sensitive("device-node"));
    EXPECT_EQ(b.status(KV_ROW_DEVICE), "");
}

TEST(KalvetDevice, IdentityComparisonTable) {
    struct Case {
        const char* name;
        std::string dcf;
        bool abort_product;  // the device refuses to tell its product code
        bool accepted;
        const char* dcf_colour;
        const char* device_colour;
    };
    // A different revision alone is accepted. A different product is rejected and turns both rows
    // Yellow. A device that cannot give its product code is rejected with only the device row
    // Orange. An incomplete DCF is rejected with both rows left gray100.
    const Case cases[] = {
        {"other revision", fixture("other_revision.dcf"), false, true, "gray100", "gray100"},
        {"other product", fixture("other_product.dcf"), false, false, "Yellow", "Yellow"},
        {"unreadable identity", sample_dcf(), true, false, "gray100", "Orange"},
        {"incomplete DCF", fixture("incomplete_identity.dcf"), false, false, "gray100", "gray100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case, so no hook or loaded DCF carries over.
        KalvetRig b;
        ASSERT_TRUE(b.ok());
        SimDevice* d = b.add_sample_device(5);
        ASSERT_NE(d, nullptr);
        if (c.abort_product) {
            // Only 0x1018 sub-index 2 gets an abort code. Every other entry returns 0, and the
            // rest of the identity still reads.
            d->hooks.on_sdo_read = [](SimDevice&, SimOdEntry& e) -> uint32_t {
                return e.index == 0x1018 && e.subindex == 2 ? SIM_ABORT_NO_OBJECT : 0;
            };
        }
        b.load(c.dcf);
        ASSERT_TRUE(b.click("device-node"));
        EXPECT_EQ(b.sensitive("read"), c.accepted);
        EXPECT_EQ(b.sensitive("store-all"), c.accepted);
        EXPECT_EQ(b.status_colour(KV_ROW_DCF), c.dcf_colour);
        EXPECT_EQ(b.status_colour(KV_ROW_DEVICE), c.device_colour);
        EXPECT_TRUE(b.sensitive("device-node"));
        if (c.abort_product) {
            // The line lacks the Product Code field while the other identity fields remain.
            EXPECT_EQ(b.status(KV_ROW_DEVICE),
                      "CAN:    Demo analogue I/O module    Node   5    Device Type 0x00030191"
                      "    Vendor ID 0x000003A7    Revision 0x00020001    Serial 0x12345678");
            // The abort appears in the result row later, with index, sub-index and abort code.
            EXPECT_TRUE(b.run_until([&] {
                return b.status(KV_ROW_RESULT) == "Index 0x1018   subind 0x02   SDO abort code 0x06020000 received";
            }));
        }
    }
}

TEST(KalvetDevice, NodeThatNeverBootsIsAnInvalidNodeAndShiftsNodeRelativeValues) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    connect(b);
    ASSERT_TRUE(b.sensitive("read"));
    // The DCF gives 0x1014 as $NODEID+0x80, so at node 5 the text is 0x85.
    EXPECT_EQ(b.table()[SAMPLE_COB_ID_EMCY][KV_COL_PARAMETER], "0x00000085");
    th::set_spin(b.w("node"), 6);  // nothing answers on node 6
    // The click recomputes node-relative values from the spin at once: 0x80 + 6 = 0x86, though no
    // device answers.
    ASSERT_TRUE(b.click("device-node"));
    EXPECT_EQ(b.table()[SAMPLE_COB_ID_EMCY][KV_COL_PARAMETER], "0x00000086");
    // Without a boot-up from node 6 the node line reports an invalid node in Orange, and only the
    // device operations are turned off.
    EXPECT_TRUE(b.run_until([&] { return b.status(KV_ROW_NODE) == "Invalid node-id selected"; }));
    EXPECT_EQ(b.status_colour(KV_ROW_NODE), "Orange");
    EXPECT_EQ(b.status(KV_ROW_DEVICE), "");
    EXPECT_FALSE(b.sensitive("read"));
    EXPECT_TRUE(b.sensitive("device-node"));
    EXPECT_TRUE(b.sensitive("load"));
}

// The device's first heartbeat follows every boot-up after 50 ms, inside the first 6-tick
// wait for the boot-up: "Device node" and "Check Stored Data" must still see it boot.
TEST(KalvetDevice, DeviceWithAFastHeartbeatIsFoundAfterItsReset) {
    {
        KalvetRig b;
        ASSERT_TRUE(b.ok());
        SimDevice* d = b.add_sample_device(5);
        ASSERT_NE(d, nullptr);
        // Set before "Device node", so the heartbeat comes 50 ms after the reset that this click
        // sends.
        d->boot_heartbeat_ms = 50;
        b.load(sample_dcf());
        ASSERT_TRUE(b.click("device-node"));
        EXPECT_EQ(b.status(KV_ROW_DEVICE), DEVICE_LINE);
        EXPECT_TRUE(b.sensitive("read"));
        EXPECT_TRUE(b.run_until([&] { return b.status(KV_ROW_NODE) == "Device state:   Pre-operational"; }));
    }
    {
        KalvetRig b;
        ASSERT_TRUE(b.ok());
        connect(b);
        ASSERT_TRUE(b.sensitive("check"));
        // Set after connecting, so only the reset done by "Check Stored Data" is followed by the
        // early heartbeat.
        b.device(5)->boot_heartbeat_ms = 50;
        ASSERT_TRUE(b.click("check"));
        // rfind at position 0 is a prefix test: any check result passes, but an empty result
        // fails.
        EXPECT_EQ(b.status(KV_ROW_RESULT).rfind("Stored data check ", 0), 0u) << b.status(KV_ROW_RESULT);
    }
}

TEST(KalvetDevice, WriteSendsEveryRowTypeAndReadBringsTheValuesBack) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    connect(b);
    ASSERT_TRUE(b.sensitive("write"));
    size_t from = th::host().sent.size();
    ASSERT_TRUE(b.click("write"));
    const auto sent = b.sent_since(from, true);
    // The search covers the whole list, so the order in which rows are written is not checked.
    auto has = [&](const std::string& f) { return std::find(sent.begin(), sent.end(), f) != sent.end(); };
    // The first byte of each expedited write gives the size (0x2F one, 0x2B two, 0x23 four data
    // bytes). The index follows low byte first, then the sub-index, then the value little-endian:
    // -25 is 0xFFE7, sent as E7 FF.
    for (const char* f : {
             "605: 23 14 10 00 85 00 00 00",  // UNSIGNED32 $NODEID+0x80 at node 5
             "605: 2B 17 10 00 F4 01 00 00",  // UNSIGNED16 500
             "605: 2F 00 18 02 FE 00 00 00",  // UNSIGNED8 0xFE
             "605: 21 00 20 00 11 00 00 00",  // VISIBLE_STRING, 17 bytes, segmented
             "605: 00 54 65 73 74 20 62 65",  // "Test be"
             "605: 2B 02 20 00 E7 FF 00 00",  // INTEGER16 -25
             "605: 23 03 20 00 00 00 A0 3F",  // REAL32 1.25
             "605: 23 04 20 00 60 79 FE FF",  // INTEGER32 -100000
             "605: 2F 05 20 00 01 00 00 00",  // BOOLEAN 1
             "605: 2F 07 20 00 FD 00 00 00",  // INTEGER8 -3
             "605: 21 09 20 00 08 00 00 00",  // UNSIGNED64, segmented
             "605: 00 40 42 0F 00 00 00 00",  // 1000000: seven bytes,
             "605: 1D 00 00 00 00 00 00 00",  // then the last one
         })
        EXPECT_TRUE(has(f)) << f;
    EXPECT_EQ(b.status(KV_ROW_RESULT), "Device data write O'K");
    EXPECT_EQ(b.status_colour(KV_ROW_RESULT), "LightGreen");
    // All 14 sample rows finished with O'K.
    EXPECT_EQ(rows_with(b, KV_COL_TRANSACTION, "O'K"), SAMPLE_ROWS);
    SimDevice* d = b.device(5);
    // -100000 as 32-bit two's complement is 0xFFFE7960, the bytes 60 79 FE FF written above.
    EXPECT_EQ(sim_od_get_uint(d->od, 0x2004, 0), 0xFFFE7960u);
    EXPECT_EQ(sim_od_get_uint(d->od, 0x1800, 1), 0x185u);
    const SimOdEntry* label = sim_od_find(d->od, 0x2000, 0);
    EXPECT_EQ(std::string(label->cur.begin(), label->cur.end()), "Test bench rack 3");

    from = th::host().sent.size();
    ASSERT_TRUE(b.click("read"));
    // The read starts with the first table row, 0x1014 sub-index 0.
    EXPECT_EQ(b.sent_since(from, true).front(), "605: 40 14 10 00 00 00 00 00");
    EXPECT_EQ(b.status(KV_ROW_RESULT), "Device data read O'K");
    for (const auto& r : b.table()) {
        // After the write, every read value equals the parameter text in the same radix.
        EXPECT_EQ(r[KV_COL_READ], r[KV_COL_PARAMETER]) << r[KV_COL_INDEX];
        EXPECT_EQ(r[KV_COL_TRANSACTION], "O'K") << r[KV_COL_INDEX];
    }
    EXPECT_TRUE(b.sensitive("load"));
    EXPECT_FALSE(th::host().load_release_disabled);
}

TEST(KalvetDevice, LoadAndDeviceNodeAreInsensitiveWhileAnOperationWaitsOnTheBus) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    connect(b);
    std::vector<std::string> seen;
    // At every SDO request: "Load DCF", "Device node", "Read" sensitive, load/release lock.
    const auto record = [&](const CanMsg& m) {
        // The frame still reaches the simulated bus before the states are sampled, so the
        // operation continues.
        sim_bus_send(b.bus, m);
        // The mask keeps COB-IDs 0x600 to 0x67F, the SDO requests to any node; NMT and other
        // frames are not sampled.
        if ((m.id & 0x780) != 0x600) return;
        // L, N and R stand for a sensitive "load", "device-node" and "read", x for the
        // load/release lock, and - for each one off.
        seen.push_back(std::string(b.sensitive("load") ? "L" : "-") + (b.sensitive("device-node") ? "N" : "-") +
                       (b.sensitive("read") ? "R" : "-") + (th::host().load_release_disabled ? "x" : "-"));
    };
    th::host().on_send = record;
    for (const char* op : {"read", "write", "check", "device-node"}) {
        seen.clear();
        ASSERT_TRUE(b.click(op)) << op;
        ASSERT_FALSE(seen.empty()) << op;
        // While any request is in flight, all three buttons are off and the lock is on.
        for (const auto& s : seen) EXPECT_EQ(s, "---x") << op;
        EXPECT_TRUE(b.sensitive("load"));
        EXPECT_TRUE(b.sensitive("device-node"));
    }
    // The "H/D" cell does nothing while an operation runs.
    bool toggled = false;
    // The toggle fires once, from inside the read's first SDO request.
    th::host().on_send = [&](const CanMsg& m) {
        record(m);
        if (!toggled && (m.id & 0x780) == 0x600) {
            toggled = true;
            b.toggle_hd(SAMPLE_FILTER);
        }
    };
    ASSERT_TRUE(b.click("read"));
    EXPECT_TRUE(toggled);
    // The radix is still Hex, so the flip during the read had no effect.
    EXPECT_EQ(b.table()[SAMPLE_FILTER][KV_COL_RADIX], "Hex");
    // record is reinstalled so the store below is sampled without another toggle.
    th::host().on_send = record;

    seen.clear();
    th::answer_next_dialog(GTK_RESPONSE_YES);
    ASSERT_TRUE(b.click("store-all"));
    // With Yes answered beforehand, the store sends a single SDO request, made in the same locked
    // state.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "---x");
    EXPECT_FALSE(th::host().load_release_disabled);
}

TEST(KalvetDevice, DeviceAbortingEveryTransferStopsTheReadAfterEightErrors) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    connect(b);
    ASSERT_TRUE(b.sensitive("read"));
    SimDevice* d = b.device(5);
    // Every SDO read is answered with SIM_ABORT_GENERAL, which the cells show as abort code
    // 0x08000000.
    d->hooks.on_sdo_read = [](SimDevice&, SimOdEntry&) -> uint32_t { return SIM_ABORT_GENERAL; };
    const size_t from = th::host().sent.size();
    ASSERT_TRUE(b.click("read"));
    const int aborted = rows_with(b, KV_COL_TRANSACTION, "SDO abort code 0x08000000");
    // The read stops at the eighth error; the bounds allow eight or nine aborted rows.
    EXPECT_GE(aborted, 8);
    EXPECT_LE(aborted, 9);
    // One request went out per aborted row and none for the untouched rows.
    EXPECT_EQ(static_cast<int>(b.sent_since(from, true).size()), aborted);
    EXPECT_EQ(rows_with(b, KV_COL_TRANSACTION, ""), SAMPLE_ROWS - aborted);  // the rest keep their cells
    EXPECT_NE(b.status(KV_ROW_RESULT), "Device data read O'K");
    EXPECT_EQ(b.status(KV_ROW_RESULT).substr(0, 8), "Index 0x");
    EXPECT_EQ(b.status_colour(KV_ROW_RESULT), "Orange");
    EXPECT_TRUE(b.sensitive("read"));
    EXPECT_TRUE(b.sensitive("load"));
}

TEST(KalvetDevice, DeviceAbortingEveryTransferStopsTheCheckAfterEightErrors) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    connect(b);
    ASSERT_TRUE(b.sensitive("check"));
    b.device(5)->hooks.on_sdo_read = [](SimDevice&, SimOdEntry&) -> uint32_t { return SIM_ABORT_GENERAL; };
    ASSERT_TRUE(b.click("check"));
    const int aborted = rows_with(b, KV_COL_TRANSACTION, "SDO abort code 0x08000000");
    EXPECT_GE(aborted, 8);
    EXPECT_LE(aborted, 9);
    EXPECT_EQ(rows_with(b, KV_COL_TRANSACTION, ""), SAMPLE_ROWS - aborted);
    EXPECT_EQ(rows_with(b, KV_COL_TRANSACTION, "Data MISMATCH"), 0);  // failed reads are not compared
    // Every failure the status list showed counts; the check stops at the eighth.
    int errors = -1;
    // sscanf returns 1 only if the text up to the count matches and the number parses.
    EXPECT_EQ(
        std::sscanf(b.status(KV_ROW_RESULT).c_str(), "Stored data check FAILED: %d errors, 0 mismatches", &errors), 1)
        << b.status(KV_ROW_RESULT);
    // The status count is at least eight and at most the aborted rows in the table.
    EXPECT_GE(errors, 8);
    EXPECT_LE(errors, aborted);
    EXPECT_EQ(b.status_colour(KV_ROW_RESULT), "Orange");
}

TEST(KalvetDevice, NonsenseAndLostAnswersShowInTheRowAndTheStatusList) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    connect(b);
    th::set_spin(b.w("timeout"), 500);  // shorter SDO timeout: 26 ticks
    SimDevice* d = b.device(5);
    // The faults hit only index 0x2001, and drop_every 1 drops each of its answers, so that row
    // times out.
    d->faults.only_index = 0x2001;
    d->faults.drop_every = 1;
    ASSERT_TRUE(b.click("read"));
    auto rows = b.table();
    EXPECT_EQ(rows[SAMPLE_FILTER][KV_COL_INDEX], "0x2001");
    EXPECT_EQ(rows[SAMPLE_FILTER][KV_COL_TRANSACTION], "SDO transaction timeout");
    // The other 13 rows still read O'K: a timeout does not stop the read.
    EXPECT_EQ(rows_with(b, KV_COL_TRANSACTION, "O'K"), SAMPLE_ROWS - 1);
    EXPECT_TRUE(
        b.run_until([&] { return b.status(KV_ROW_RESULT) == "Index 0x2001   subind 0x00   SDO transaction timeout"; }));

    // drop_every is cleared first, or 0x2002 would also lose its answers once only_index moves to
    // it.
    d->faults.drop_every = 0;
    d->faults.only_index = 0x2002;
    d->faults.wrong_cs = true;
    ASSERT_TRUE(b.click("read"));
    rows = b.table();
    EXPECT_EQ(rows[SAMPLE_GAIN][KV_COL_INDEX], "0x2002");
    EXPECT_EQ(rows[SAMPLE_GAIN][KV_COL_TRANSACTION], "Invalid server command");
    // With its faults gone, 0x2001 reads O'K again.
    EXPECT_EQ(rows[SAMPLE_FILTER][KV_COL_TRANSACTION], "O'K");
    EXPECT_TRUE(b.run_until(
        [&] { return b.status(KV_ROW_RESULT) == "Index 0x2002   subind 0x00   SDO transaction error: -14"; }));
    EXPECT_TRUE(b.sensitive("read"));
}

TEST(KalvetDevice, CheckStoredFailsBeforeStoreAndPassesAfterStoreAll) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    connect(b);
    // The values are written but not stored, so the reset done by the check brings back the
    // defaults.
    ASSERT_TRUE(b.click("write"));
    ASSERT_EQ(b.status(KV_ROW_RESULT), "Device data write O'K");

    // The reset brings back the defaults: every changed parameter differs.
    ASSERT_TRUE(b.click("check"));
    // 12 of the 14 rows differ from the defaults, and no read failed.
    EXPECT_EQ(b.status(KV_ROW_RESULT), "Stored data check FAILED: 0 errors, 12 mismatches");
    EXPECT_EQ(b.status_colour(KV_ROW_RESULT), "Orange");
    EXPECT_EQ(rows_with(b, KV_COL_TRANSACTION, "Data MISMATCH"), 12);

    // "No" writes nothing.
    size_t from = th::host().sent.size();
    th::answer_next_dialog(GTK_RESPONSE_NO);
    ASSERT_TRUE(b.click("store-all"));
    EXPECT_EQ(th::dialogs_seen().back().text, "Are you sure to STORE all parameters?");
    EXPECT_EQ(b.status(KV_ROW_RESULT), "Store operation cancelled");
    EXPECT_EQ(b.status_colour(KV_ROW_RESULT), "gray100");
    EXPECT_TRUE(b.sent_since(from, true).empty());

    // Written again because the check's reset restored the defaults; storing now keeps the DCF
    // values.
    ASSERT_TRUE(b.click("write"));
    from = th::host().sent.size();
    const int autosaves = th::host().autosave_requests;
    th::answer_next_dialog(GTK_RESPONSE_YES);
    ASSERT_TRUE(b.click("store-all"));
    // The store is one expedited four-byte write to 0x1010 sub-index 1.
    EXPECT_EQ(b.sent_since(from, true), std::vector<std::string>{"605: 23 10 10 01 73 61 76 65"});
    EXPECT_EQ(b.status(KV_ROW_RESULT), "STORE all O'K");
    EXPECT_EQ(b.status_colour(KV_ROW_RESULT), "LightGreen");
    EXPECT_EQ(th::host().autosave_requests, autosaves + 1);

    // Shown in another radix, equal values still compare equal.
    b.toggle_hd(SAMPLE_FILTER);
    // The row now shows Dec; the check passes only because it compares values, not texts.
    ASSERT_EQ(b.table()[SAMPLE_FILTER][KV_COL_RADIX], "Dec");
    ASSERT_TRUE(b.click("check"));
    EXPECT_EQ(b.status(KV_ROW_RESULT), "Stored data check O'K");
    EXPECT_EQ(b.status_colour(KV_ROW_RESULT), "LightGreen");
    // The read value follows the row's radix: 0x08 shows as 8.
    EXPECT_EQ(b.table()[SAMPLE_FILTER][KV_COL_READ], "8");
}

TEST(KalvetDevice, RestoreDefaultsAndUnsupportedManufacturerStore) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    connect(b);
    ASSERT_TRUE(b.click("write"));
    th::answer_next_dialog(GTK_RESPONSE_YES);
    ASSERT_TRUE(b.click("store-all"));
    ASSERT_EQ(b.status(KV_ROW_RESULT), "STORE all O'K");

    size_t from = th::host().sent.size();
    th::answer_next_dialog(GTK_RESPONSE_YES);
    ASSERT_TRUE(b.click("restore-all"));
    EXPECT_EQ(th::dialogs_seen().back().text, "Are you sure to RE-store all default parameters?");
    // Restore all is one expedited write to 0x1011 sub-index 1.
    EXPECT_EQ(b.sent_since(from, true), std::vector<std::string>{"605: 23 11 10 01 6C 6F 61 64"});
    EXPECT_EQ(b.status(KV_ROW_RESULT), "RE-store all defaults O'K");
    ASSERT_TRUE(b.click("check"));
    // The check's reset loads the restored defaults, so the same 12 rows differ again.
    EXPECT_EQ(b.status(KV_ROW_RESULT), "Stored data check FAILED: 0 errors, 12 mismatches");

    th::answer_next_dialog(GTK_RESPONSE_NO);
    ASSERT_TRUE(b.click("restore-comm"));
    EXPECT_EQ(th::dialogs_seen().back().text, "Are you sure to RE-store communication default parameters?");
    EXPECT_EQ(b.status(KV_ROW_RESULT), "RE-store default parameters cancelled");

    // The sample device stores three areas: sub-index 5 of 0x1010 does not exist.
    th::set_spin(b.w("manuf"), 5);
    th::answer_next_dialog(GTK_RESPONSE_YES);
    ASSERT_TRUE(b.click("store-manuf"));
    EXPECT_EQ(th::dialogs_seen().back().text, "Are you sure to STORE manufacturer subind 5 parameters?");
    // The missing sub-index shows as NOT supported in Yellow some time after the click, and the
    // button stays usable.
    EXPECT_TRUE(b.run_until(
        [&] { return b.status(KV_ROW_RESULT) == "STORE manufacturer subind 5 parameters:  NOT supported"; }));
    EXPECT_EQ(b.status_colour(KV_ROW_RESULT), "Yellow");
    EXPECT_TRUE(b.sensitive("store-manuf"));
}

TEST(KalvetDevice, RadixFlipTogglesHexAndDecimalOfOneRow) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    // No device is connected: the radix flip works on the loaded table alone.
    b.load(sample_dcf());
    EXPECT_EQ(b.table()[SAMPLE_FILTER][KV_COL_PARAMETER], "0x08");
    b.toggle_hd(SAMPLE_FILTER);
    auto r = b.table()[SAMPLE_FILTER];
    EXPECT_EQ((std::vector<std::string>{r[KV_COL_PARAMETER], r[KV_COL_RADIX], r[KV_COL_HD_ACTIVE], r[KV_COL_HD_RADIO]}),
              (std::vector<std::string>{"8", "Dec", "1", "0"}));
    b.toggle_hd(SAMPLE_FILTER);
    EXPECT_EQ(b.table()[SAMPLE_FILTER][KV_COL_PARAMETER], "0x08");
    EXPECT_EQ(b.table()[SAMPLE_FILTER][KV_COL_RADIX], "Hex");
    // A row without a radix stays as it is.
    b.toggle_hd(SAMPLE_LABEL);
    // A string row shows radix "---", and toggling it changes nothing.
    EXPECT_EQ(b.table()[SAMPLE_LABEL][KV_COL_RADIX], "---");
    // The flip never takes the load/release lock.
    EXPECT_FALSE(th::host().load_release_disabled);
    EXPECT_TRUE(b.sensitive("load"));
}

TEST(KalvetDevice, EmptyTableMakesReadWriteAndCheckDoNothing) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    // identity_only.dcf gives a table without rows, but its identity matches, so Read is
    // sensitive.
    connect(b, fixture("identity_only.dcf"));
    ASSERT_TRUE(b.sensitive("read"));
    // Letting the node line settle first makes the comparison below meaningful.
    b.run_for(10);
    const std::string node_line = b.status(KV_ROW_NODE);
    const size_t from = th::host().sent.size();
    const int disables = th::host().disable_calls;
    for (const char* op : {"read", "write", "check"}) ASSERT_TRUE(b.click(op)) << op;
    // The buttons were clicked, but with no rows nothing is sent and the host is never disabled.
    EXPECT_TRUE(b.sent_since(from).empty());
    EXPECT_EQ(th::host().disable_calls, disables);
    EXPECT_EQ(b.status(KV_ROW_NODE), node_line);
    EXPECT_EQ(b.status(KV_ROW_DEVICE),
              "CAN:    Demo analogue I/O module    Node   5    Device Type 0x00030191    Vendor ID"
              " 0x000003A7    Product Code 0x00010203    Revision 0x00020001    Serial 0x12345678");
}

TEST(KalvetDevice, CheckStoredWithADeviceThatDoesNotComeBackGivesNoResult) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    connect(b);
    ASSERT_TRUE(b.click("write"));
    // Set after the write, so only the check's reset goes without a boot-up.
    b.device(5)->faults.never_boot = true;
    const size_t from = th::host().sent.size();
    ASSERT_TRUE(b.click("check"));
    // Without the second argument the NMT frame is counted too. The check sends only the reset to
    // node 5 and then waits for a boot-up that never comes.
    EXPECT_EQ(b.sent_since(from), std::vector<std::string>{"000: 81 05"});  // no SDO after the reset
    EXPECT_EQ(b.status(KV_ROW_RESULT), "");
    // Without a boot-up, the node state ends as Uncertain and no result is written.
    EXPECT_TRUE(b.run_until([&] { return b.status(KV_ROW_NODE) == "Device state:   Uncertain"; }));
    EXPECT_EQ(rows_with(b, KV_COL_TRANSACTION, "O'K"), SAMPLE_ROWS);  // the rows keep the write's results
    EXPECT_TRUE(b.sensitive("check"));
    EXPECT_TRUE(b.sensitive("load"));
}

TEST(KalvetDevice, DeviceTextsWithAnyBytesAreShownAsPrintableText) {
    KalvetRig b;
    ASSERT_TRUE(b.ok());
    SimDevice* d = b.add_sample_device(5);
    ASSERT_NE(d, nullptr);
    // 0xFF, 0x01, 0xC3 and the tab lie outside printable ASCII.
    const std::vector<uint8_t> raw = {'a', 0xFF, 0x01, 'b', 0xC3, '\t', 'c'};
    sim_od_find(d->od, 0x2000, 0)->cur = raw;
    sim_od_find(d->od, 0x2000, 0)->stored = raw;  // survives the reset of "Device node"
    b.load(kvt::source_path("examples/sample_device.dcf"));
    ASSERT_TRUE(b.click("device-node"));
    ASSERT_TRUE(b.click("read"));
    const auto row = b.table()[SAMPLE_LABEL];
    EXPECT_EQ(row[KV_COL_INDEX], "0x2000");
    // Each of those four bytes becomes one space, so the text is a, two spaces, b, two spaces, c;
    // 0xC3 does not start a UTF-8 sequence.
    EXPECT_EQ(row[KV_COL_READ], "a  b  c");
    EXPECT_EQ(row[KV_COL_TRANSACTION], "O'K");
}
