// Tessaro's network scan, node list and NMT panel against simulated devices.
#include "tessaro_rig.h"
#include "tick_count.h"

using tst::fixture;
using tst::TessaroRig;

namespace {

const std::string SAMPLE_IDENTITY = " 0x00030191     0x000003A7     0x00010203     0x00020001";
const std::string GENERIC_IDENTITY = " 0x00000191     0x00000A5E     0x00000001     0x00010002";

// Node list rows as {node text, identity, colour}.
std::vector<std::vector<std::string>> listed(TessaroRig& b) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : b.nodes()) out.push_back({r[NC_NODE_TEXT], r[NC_IDENTITY], r[NC_COLOUR]});
    return out;
}

// Node-IDs the plug-in sent SDO requests to, in order, each once.
std::vector<int> probed(size_t from) {
    std::vector<int> out;
    const auto& sent = th::host().sent;
    for (size_t i = from; i < sent.size(); ++i) {
        if ((sent[i].id & 0x780) != 0x600) continue;
        const int node = static_cast<int>(sent[i].id - 0x600);
        if (out.empty() || out.back() != node) out.push_back(node);
    }
    return out;
}

void select_combo_item(GtkWidget* combo, int item) { gtk_combo_box_set_active(GTK_COMBO_BOX(combo), item); }

}  // namespace

TEST(TessaroScan, PresentNodesAreListedWithTheirIdentityAndColouredAgainstTheEds) {
    TessaroRig b;
    ASSERT_TRUE(b.ok());
    b.add_sample_device(5);
    b.add_generic_device(6);
    b.load(tst::sample_eds());
    const size_t from = th::host().sent.size();
    const int autosaves = th::host().autosave_requests;
    b.scan(4, 7);
    EXPECT_EQ(probed(from), (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(listed(b), (std::vector<std::vector<std::string>>{{"5", SAMPLE_IDENTITY, "LightGreen"},
                                                                {"6", GENERIC_IDENTITY, "Orange"}}));
    // The four reads of a present node, and the timeout abort of an absent one.
    const auto sent = b.sent_since(from, true);
    for (const char* f :
         {"604: 40 00 10 00 00 00 00 00", "604: 80 00 10 00 00 00 04 05", "605: 40 00 10 00 00 00 00 00",
          "605: 40 18 10 01 00 00 00 00", "605: 40 18 10 02 00 00 00 00", "605: 40 18 10 03 00 00 00 00"})
        EXPECT_NE(std::find(sent.begin(), sent.end(), f), sent.end()) << f;
    EXPECT_EQ(th::host().autosave_requests, autosaves + 1);
    EXPECT_TRUE(b.sensitive("scan"));
    EXPECT_FALSE(b.sensitive("read-sel"));
    EXPECT_FALSE(gtk_widget_is_sensitive(b.nmt_combo()));
    EXPECT_FALSE(th::host().load_release_disabled);

    // No node is selected after a scan: the table shows node 0 and a read is refused.
    const int row = b.row_of(0x1017);
    EXPECT_EQ(b.object(row, TC_NODE), "0");
    const size_t before_read = th::host().sent.size();
    b.cell(CELL_READ, row);
    EXPECT_EQ(b.object(row, TC_TRANSACTION), "Err: invalid node");
    EXPECT_EQ(b.object(row, TC_READ), "0");
    EXPECT_EQ(th::host().sent.size(), before_read);
}

TEST(TessaroScan, RangeEdges) {
    struct Case {
        int min, max;
        std::vector<int> probed;
        size_t rows;
    };
    const Case cases[] = {
        {5, 5, {5}, 1},        // min = max, present
        {7, 7, {7}, 0},        // min = max, absent
        {6, 5, {}, 0},         // min > max: nothing probed
        {127, 127, {127}, 1},  // the last node-ID ends the loop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
        TessaroRig b;
        ASSERT_TRUE(b.ok());
        b.add_sample_device(5);
        b.add_sample_device(127);
        const size_t from = th::host().sent.size();
        b.scan(c.min, c.max);
        EXPECT_EQ(probed(from), c.probed);
        EXPECT_EQ(b.nodes().size(), c.rows);
        EXPECT_TRUE(b.sensitive("scan"));
        EXPECT_FALSE(th::host().load_release_disabled);
    }
}

TEST(TessaroScan, CancelFinishesTheNodeBeingProbedAndProbesNoLaterNode) {
    TessaroRig b;
    ASSERT_TRUE(b.ok());
    b.add_sample_device(5);
    b.add_sample_device(6);
    // "Cancel" is clicked while node 5 is being probed.
    bool clicked = false;
    th::host().on_send = [&](const CanMsg& m) {
        sim_bus_send(b.bus, m);
        if (!clicked && m.id == 0x605) {
            clicked = true;
            EXPECT_TRUE(b.click("cancel"));
            EXPECT_FALSE(b.sensitive("scan"));
        }
    };
    const size_t from = th::host().sent.size();
    b.scan(4, 8);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(probed(from), (std::vector<int>{4, 5}));
    ASSERT_EQ(b.nodes().size(), 1u);  // node 5 listed, no cursor row left
    EXPECT_EQ(b.nodes()[0][NC_NODE_TEXT], "5");
    EXPECT_TRUE(b.sensitive("scan"));

    // The next scan starts afresh.
    th::host().on_send = [&](const CanMsg& m) { sim_bus_send(b.bus, m); };
    b.scan(5, 6);
    EXPECT_EQ(b.nodes().size(), 2u);
}

TEST(TessaroScan, ResetOptionSendsTheResetFrameAndWaitsTheDelayInTicks) {
    struct Case {
        const char* delay;  // restored from the session
        long ticks;         // scan_delay_ms / 20 + 1
    };
    for (const Case& c : {Case{"500", 26}, Case{"2000", 101}, Case{"100", 6}}) {
        SCOPED_TRACE(c.delay);
        TessaroRig b;
        ASSERT_TRUE(b.ok());
        b.add_sample_device(5);
        b.p.restore({{"tess_delay_scan", c.delay}});
        th::click(b.reset_toggle());
        long reset_at = -1, request_at = -1;
        std::vector<std::string> order;
        th::host().on_send = [&](const CanMsg& m) {
            sim_bus_send(b.bus, m);
            if (m.id == 0 && reset_at < 0) reset_at = th::ticks();
            if (m.id == 0x605 && request_at < 0) request_at = th::ticks();
            if (order.size() < 2) order.push_back(th::frame_text(m));
        };
        b.scan(5, 5);
        EXPECT_EQ(order, (std::vector<std::string>{"000: 81 05", "605: 40 00 10 00 00 00 00 00"}));
        // One more tick may slip into the round after the wait on a loaded machine.
        EXPECT_GE(request_at - reset_at, c.ticks);
        EXPECT_LE(request_at - reset_at, c.ticks + 1);
        EXPECT_EQ(b.nodes().size(), 1u);  // the node booted within the delay and answered
    }
}

TEST(TessaroScan, WithoutResetOptionNoNmtFrameIsSent) {
    TessaroRig b;
    ASSERT_TRUE(b.ok());
    b.add_sample_device(5);
    const size_t from = th::host().sent.size();
    b.scan(5, 5);
    for (const auto& f : b.sent_since(from)) EXPECT_NE(f.substr(0, 4), "000:") << f;
}

TEST(TessaroScan, DevicesThatAnswerWronglyAreLeftOutAndMissingDetailsStayZero) {
    struct Case {
        const char* name;
        std::function<void(SimDevice&)> fault;
        std::string identity;  // "" = not listed
    };
    const Case cases[] = {
        {"aborts the device type",
         [](SimDevice& d) {
             d.hooks.on_sdo_read = [](SimDevice&, SimOdEntry& e) -> uint32_t {
                 return e.index == 0x1000 ? SIM_ABORT_NO_OBJECT : 0;
             };
         },
         ""},
        {"nonsense answers", [](SimDevice& d) { d.faults.wrong_cs = true; }, ""},
        {"drops the vendor answer",
         [](SimDevice& d) {
             d.faults.only_index = 0x1018;
             d.faults.drop_every = 1;
         },
         ""},
        {"answers after the timeout", [](SimDevice& d) { d.faults.answer_delay_ms = 900; }, ""},
        {"no product code or revision",
         [](SimDevice& d) {
             d.hooks.on_sdo_read = [](SimDevice&, SimOdEntry& e) -> uint32_t {
                 return e.index == 0x1018 && e.subindex >= 2 ? SIM_ABORT_NO_SUBINDEX : 0;
             };
         },
         " 0x00030191     0x000003A7     0x00000000     0x00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TessaroRig b;
        ASSERT_TRUE(b.ok());
        c.fault(*b.add_sample_device(5));
        b.add_sample_device(6);
        b.scan(5, 6);
        const auto rows = listed(b);
        ASSERT_EQ(rows.size(), c.identity.empty() ? 1u : 2u);
        if (!c.identity.empty()) {
            EXPECT_EQ(rows[0][1], c.identity);
        }
        EXPECT_EQ(rows.back()[0], "6");  // the next node is still probed and listed
        EXPECT_TRUE(b.sensitive("scan"));
        EXPECT_TRUE(b.sensitive("load"));
    }
}

TEST(TessaroScan, OnlyGreenRowsCanBeSelectedAndAMatchingEdsTurnsARowGreen) {
    TessaroRig b;
    ASSERT_TRUE(b.ok());
    b.add_device(5, fixture("every_type.eds"));
    // No EDS: rows are orange, and activating one does nothing.
    b.scan(5, 5);
    ASSERT_EQ(b.nodes().size(), 1u);
    EXPECT_EQ(b.nodes()[0][NC_COLOUR], "Orange");
    b.activate_node(0);
    EXPECT_FALSE(b.sensitive("read-sel"));

    b.load(tst::sample_eds());
    EXPECT_EQ(b.nodes()[0][NC_COLOUR], "Orange");
    b.activate_node(0);
    EXPECT_FALSE(b.sensitive("read-sel"));
    EXPECT_FALSE(gtk_widget_is_sensitive(b.nmt_combo()));
    EXPECT_EQ(b.object(0, TC_NODE), "0");

    b.load(fixture("every_type.eds"));
    EXPECT_EQ(b.nodes()[0][NC_COLOUR], "LightGreen");
    b.activate_node(0);
    EXPECT_TRUE(b.sensitive("read-sel"));
    EXPECT_TRUE(gtk_widget_is_sensitive(b.nmt_combo()));
    EXPECT_EQ(b.object(0, TC_NODE), "5");
    // Node-relative defaults follow the node, and so do the write values of writable objects.
    const int emcy = b.row_of(0x1014);
    EXPECT_EQ(b.object(emcy, TC_DEFAULT), "0x00000085");
    EXPECT_EQ(b.object(emcy, TC_WRITE), "0x00000085");
    EXPECT_FALSE(th::host().load_release_disabled);

    // A new load deselects the node again.
    b.load(fixture("every_type.eds"));
    EXPECT_FALSE(b.sensitive("read-sel"));
    EXPECT_EQ(b.object(emcy, TC_DEFAULT), "0x00000080");
}

TEST(TessaroScan, EachNmtItemSendsOneFrameToTheSelectedNodeAndTheComboShowsNmtAgain) {
    TessaroRig b;
    ASSERT_TRUE(b.ok());
    b.add_sample_device(12);
    b.load(tst::sample_eds());
    b.scan(12, 12);
    b.activate_node(0);
    GtkWidget* combo = b.nmt_combo();
    ASSERT_TRUE(gtk_widget_is_sensitive(combo));
    const std::pair<int, const char*> items[] = {
        {1, "000: 01 0C"}, {2, "000: 02 0C"}, {3, "000: 80 0C"}, {4, "000: 81 0C"}, {5, "000: 82 0C"}};
    for (const auto& [item, frame] : items) {
        SCOPED_TRACE(frame);
        const size_t from = th::host().sent.size();
        select_combo_item(combo, item);
        EXPECT_EQ(b.sent_since(from), std::vector<std::string>{frame});
        EXPECT_EQ(th::combo_text(combo), "NMT");
        EXPECT_TRUE(gtk_widget_is_sensitive(combo));
    }
    // The device followed the commands: after "Reset communication" it boots again.
    EXPECT_TRUE(b.run_until([&] { return b.device(12)->nmt == SIM_NMT_PRE_OPERATIONAL; }));
}

TEST(TessaroScan, LoadEdsDuringAScanKeepsTheProbedNodeAndRowOperationsWait) {
    TessaroRig b;
    ASSERT_TRUE(b.ok());
    b.add_sample_device(5);
    b.add_sample_device(6);
    b.load(fixture("every_type.eds"));
    bool scheduled = false;
    std::string transaction = "<not tried>";
    // While node 5's first read waits: a row click (blocked by the scan), then "Load EDS"
    // after a pause longer than an answer is kept uncollected, as a user browsing for the
    // file would make.
    auto during_scan = [&] {
        b.cell(CELL_READ, 0);
        transaction = b.object(0, TC_TRANSACTION);
        const long t0 = th::ticks();
        EXPECT_TRUE(b.run_until([&] { return th::ticks() - t0 >= 30; }, 2000));
        b.load(tst::sample_eds());
    };
    th::host().on_send = [&](const CanMsg& m) {
        sim_bus_send(b.bus, m);
        if (scheduled || m.id != 0x605) return;
        scheduled = true;
        g_idle_add(
            [](gpointer f) -> gboolean {
                auto* fn = static_cast<std::function<void()>*>(f);
                (*fn)();
                delete fn;
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(during_scan));
    };
    const size_t from = th::host().sent.size();
    b.scan(5, 6);
    EXPECT_TRUE(scheduled);
    EXPECT_EQ(transaction, "");
    EXPECT_TRUE(th::host().errors.empty());
    EXPECT_EQ(probed(from), (std::vector<int>{5, 6}));
    EXPECT_EQ(b.row_of(0x2010), -1);  // the sample EDS replaced the table
    EXPECT_NE(b.row_of(0x6401), -1);
    ASSERT_EQ(listed(b).size(), 2u);
    EXPECT_EQ(listed(b)[0][2], "LightGreen");
    EXPECT_EQ(listed(b)[1][2], "LightGreen");
    EXPECT_EQ(b.object(0, TC_NODE), "0");
    EXPECT_FALSE(th::host().load_release_disabled);
}
