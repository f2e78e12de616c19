// The README's Tessaro walk-through, step by step, on the default simulated network (the
// HV DAC on node 1, the sample device on node 5, a generic device on node 6).
#include <gdk/gdkkeysyms.h>
#include "sim_devices.h"
#include "tessaro_rig.h"
#include "temp_dir.h"

using tst::TessaroRig;

TEST(TessaroWalkThrough, SampleEdsScanSelectReadEditWriteRadixAndOctetFiles) {
    TessaroRig b;
    ASSERT_TRUE(b.ok());
    SimDevice* sample = b.add_sample_device(5);
    ASSERT_NE(sample, nullptr);
    std::string err;
    ASSERT_EQ(sim_bus_add_devices(b.bus, "hvdac:1,generic:6", err), 0) << err;
    b.run_for(2);

    // 1. Load EDS.
    b.load(tst::sample_eds());
    EXPECT_EQ(b.objects().size(), 29u);
    EXPECT_TRUE(th::host().errors.empty());

    // 2. Scan 1..10: node 5 green, nodes 1 and 6 orange.
    b.scan(1, 10);
    const auto nodes = b.nodes();
    ASSERT_EQ(nodes.size(), 3u);
    const std::vector<std::vector<std::string>> expected = {
        {"1", " 0x000C0191     0x000004A5     0x00910080     0x00010003", "Orange"},
        {"5", " 0x00030191     0x000003A7     0x00010203     0x00020001", "LightGreen"},
        {"6", " 0x00000191     0x00000A5E     0x00000001     0x00010002", "Orange"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(nodes[i][NC_NODE_TEXT], expected[i][0]);
        EXPECT_EQ(nodes[i][NC_IDENTITY], expected[i][1]);
        EXPECT_EQ(nodes[i][NC_COLOUR], expected[i][2]);
    }

    // 3. Activate the green row.
    b.activate_node(1);
    EXPECT_EQ(b.object(0, TC_NODE), "5");
    EXPECT_EQ(b.object(b.row_of(0x1014), TC_DEFAULT), "0x00000085");
    ASSERT_TRUE(b.sensitive("read-sel"));

    // 4. Read all: every readable row but the octet string.
    ASSERT_TRUE(b.click("read-sel"));
    int read = 0;
    for (const auto& r : b.objects()) read += r[TC_TRANSACTION] == "O'K";
    EXPECT_EQ(read, 28);
    const int filter = b.row_of(0x2001);
    EXPECT_EQ(b.object(filter, TC_READ), "0x04");
    EXPECT_EQ(b.object(b.row_of(0x2000), TC_READ), "Demo module");

    // 5. Edit the input filter constant with the mouse and the keyboard, write it, read it
    //    back.
    {
        th::ShownPage shown(b.page);
        const int write_value = th::column_of(b.object_view(), "Write value");
        th::click_cell(b.object_view(), filter, write_value);  // selects the row
        th::click_cell(b.object_view(), filter, write_value);  // opens the editor
        GtkWidget* editor = th::cell_editor(b.object_view());
        ASSERT_NE(editor, nullptr);
        th::select_all_then_type(shown.window, editor, "8");
        th::press_key(shown.window, GDK_Return);
    }
    EXPECT_EQ(b.object(filter, TC_WRITE), "0x08");
    b.cell(CELL_WRITE, filter);
    EXPECT_EQ(b.object(filter, TC_TRANSACTION), "O'K");
    EXPECT_EQ(sim_od_get_uint(sample->od, 0x2001, 0), 8u);
    b.cell(CELL_READ, filter);
    EXPECT_EQ(b.object(filter, TC_READ), "0x08");

    // 6. Flip its radix.
    b.cell(CELL_HD, filter);
    EXPECT_EQ(b.object(filter, TC_RADIX), "Dec");
    EXPECT_EQ(b.object(filter, TC_READ), "8");

    // 7. An octet string from a file into the device and back into another file.
    const int octets = b.row_of(0x200A);
    const std::string source = tst::source_path("examples/sample_device.dcf");
    std::string first = file_bytes(source);
    ASSERT_GT(first.size(), 252u);
    first.resize(252);
    th::answer_next_file(source);
    b.cell(CELL_WRITE, octets);
    EXPECT_EQ(b.object(octets, TC_WRITE), "252 byte(s) processed");
    EXPECT_EQ(b.object(octets, TC_TRANSACTION), "O'K");
    TempDir scratch;
    const std::string copy = scratch.path("calibration.bin");
    th::answer_next_file(copy);
    b.cell(CELL_READ, octets);
    EXPECT_EQ(b.object(octets, TC_READ), "252 byte(s) processed");
    EXPECT_EQ(file_bytes(copy), first);

    // 8. "Start node" from the NMT combo.
    const size_t from = th::host().sent.size();
    gtk_combo_box_set_active(GTK_COMBO_BOX(b.nmt_combo()), 1);
    EXPECT_EQ(b.sent_since(from), std::vector<std::string>{"000: 01 05"});
    EXPECT_TRUE(b.run_until([&] { return sample->nmt == SIM_NMT_OPERATIONAL; }));
}
