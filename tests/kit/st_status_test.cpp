// Status list lines of Kalvet and Vorrin, each with its look table over its build of the
// CANopen library: every text and colour, shown once and reset.
#include <gtest/gtest.h>
#include <string>
#include "canopen.h"
#include "co_bus.h"
#include "st_status_tick.h"

// The build names the look under test: ST_TEST_LOOK, and ST_TEST_KALVET for Kalvet's.
extern const StLook ST_TEST_LOOK;

namespace {

// Runs the status list against a simulated CANopen bus for the look the build selects, and checks
// each line st_tick_hook draws from the library's shared state. The tests set globals such as
// co_node_state, st_node_error and the co_err_ fields, call st_tick_hook, then read the text and
// colour cells of the list. The hook clears each error it shows, so a value is drawn once.
// st_shown_state holds the last state drawn, and the state line is redrawn only when co_node_state
// differs from it. Teardown releases the list before it destroys the view and stops the bus.
constexpr bool kalvet = ST_TEST_KALVET;
constexpr int NODE_ROW = 0;
// The error line sits on row 1 in the kalvet look and on row 2 otherwise.
constexpr int ERROR_ROW = kalvet ? 1 : 2;

struct Status : testing::Test {
    GtkWidget* view = nullptr;
    GtkListStore* list = nullptr;
    void SetUp() override {
        cobus::start(5);
        // With no status hook set, only the explicit st_tick_hook calls write the list.
        co_set_status_hook(nullptr);  // lines are driven by hand below
        view = st_view_new(4, "CANopen Device", ST_TEST_LOOK);
        g_object_ref_sink(view);
        // The store behind the view, read directly by cell below.
        list = st_list();
    }
    void TearDown() override {
        st_release();
        gtk_widget_destroy(view);
        g_object_unref(view);
        cobus::stop();
    }
    std::string text(int row) const { return cell(row, ST_COL_TEXT); }
    std::string colour(int row) const { return cell(row, ST_COL_COLOUR); }
    std::string cell(int row, int col) const {
        GtkTreeIter it;
        // A row past the end reads as "<no row>", so a missing row fails the comparison instead of
        // reading an unset iterator.
        if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(list), &it, nullptr, row)) return "<no row>";
        gchar* s = nullptr;
        gtk_tree_model_get(GTK_TREE_MODEL(list), &it, col, &s, -1);
        std::string out = s ? s : "";
        g_free(s);
        return out;
    }
};

TEST_F(Status, NodeStateLines) {
    struct Case {
        uint8_t state;
        const char* name;
        const char* kalvet_colour;
        const char* vorrin_colour;  // "" = colour kept
    };
    // 0x33 is no named state and reads Uncertain on LightGreen in both looks; 0xFE also reads
    // Uncertain but keeps the row's colour in the non-kalvet look.
    const Case cases[] = {
        {0x00, "Bootup", "LightGreen", "Green"},
        {0x04, "Stopped", "Yellow", "Yellow"},
        {0x05, "Operational", "LightGreen", "LightGreen"},
        {0x7F, "Pre-operational", "LightGreen", "Green"},
        {0xFF, "Uncertain", "LightBlue", "LightBlue"},
        {0x33, "Uncertain", "LightGreen", "LightGreen"},
        {0xFE, "Uncertain", "LightGreen", ""},
    };
    const std::string prefix = kalvet ? "Device state:   " : "NMT state:   ";
    for (const Case& c : cases) {
        // Pink marks the earlier colour, so a state that keeps the row's colour shows as Pink.
        st_set_row(NODE_ROW, "x", "Pink");
        co_node_state = c.state;
        // Setting the shown state one off forces the hook to draw; in uint8_t, 0xFF + 1 wraps to
        // 0, which still differs.
        st_shown_state = uint8_t(c.state + 1);
        st_tick_hook();
        EXPECT_EQ(text(NODE_ROW), prefix + c.name);
        const std::string want = kalvet ? c.kalvet_colour : c.vorrin_colour;
        EXPECT_EQ(colour(NODE_ROW), want.empty() ? "Pink" : want) << int(c.state);
        // After drawing, the hook records the state it showed.
        EXPECT_EQ(st_shown_state, c.state);
    }
    // Unchanged state: the line is not drawn again.
    st_set_row(NODE_ROW, "kept", "Pink");
    st_tick_hook();
    EXPECT_EQ(text(NODE_ROW), "kept");
}

TEST_F(Status, NodeErrorLinesAreShownOnceOnOrange) {
    struct Case {
        int16_t code;
        const char* kalvet_text;
        const char* vorrin_text;
    };
    const Case cases[] = {
        {-210, "Invalid node-id selected", "Invalid node-id selected"},
        {-211, "CAN node error -211", "Invalid CANopen device"},
        {-212, "CAN node error -212", "Invalid device configuration"},
        {-213, "CAN node error -213", "Invalid NMT state"},
        {-5, "CAN node error -5", "CAN node error -5"},
    };
    for (const Case& c : cases) {
        st_node_error = c.code;
        co_node_state = CO_STATE_OPERATIONAL;
        st_tick_hook();
        EXPECT_EQ(text(NODE_ROW), kalvet ? c.kalvet_text : c.vorrin_text);
        EXPECT_EQ(colour(NODE_ROW), "Orange");
        EXPECT_EQ(st_node_error, 0);
        EXPECT_EQ(co_node_state, CO_STATE_UNKNOWN);
        // A node error takes the state row and clears itself. It sets both the node state and the
        // shown state to unknown, so the next tick sees no change to draw.
        EXPECT_EQ(st_shown_state, CO_STATE_UNKNOWN);
        st_tick_hook();  // state line stays until the state changes
        EXPECT_EQ(text(NODE_ROW), kalvet ? c.kalvet_text : c.vorrin_text);
    }
}

TEST_F(Status, HeartbeatLossShowsUncertainOnLightBlue) {
    // Here the library's own ticks call the hook.
    co_set_status_hook(st_tick_hook);
    co_hb_time_ms = 100;
    CanMsg hb = cobus::frame(0x705, {0x05});
    co_on_frame(&hb);
    cobus::run_ticks(0);
    // With co_hb_time_ms at 100, the loop ticks up to 20 times until the single heartbeat runs out
    // and the node state turns to lost.
    for (int i = 0; i < 20 && co_node_state != CO_STATE_LOST; ++i) co_tick_wait(1);
    // One more tick lets the hook draw the lost state.
    co_tick_wait(1);
    EXPECT_EQ(text(NODE_ROW), std::string(kalvet ? "Device state:   " : "NMT state:   ") + "Uncertain");
    EXPECT_EQ(colour(NODE_ROW), "LightBlue");
}

TEST_F(Status, NetworkErrorLines) {
    co_net_error = CO_ERR_TX;
    co_err_result = CO_ERR_TIMEOUT;  // waits for the next tick
    co_err_index = 0x2000;
    co_err_subindex = 3;
    st_tick_hook();
    EXPECT_EQ(text(ERROR_ROW), "Unable to send CAN data into the network");
    EXPECT_EQ(colour(ERROR_ROW), "Orange");
    EXPECT_EQ(co_net_error, 0);
    // The send failure was shown first and cleared; this tick draws the SDO timeout that was still
    // waiting.
    st_tick_hook();
    EXPECT_EQ(text(ERROR_ROW), "Index 0x2000   subind 0x03   SDO transaction timeout");
    co_net_error = -7;
    st_tick_hook();
    EXPECT_EQ(text(ERROR_ROW), "CAN network status -7");
    // The kalvet look counts each of the three error lines drawn; the other look counts none.
    EXPECT_EQ(st_error_count, kalvet ? 3 : 0);
}

TEST_F(Status, SdoErrorLines) {
    struct Case {
        uint16_t index;
        uint8_t subindex;
        int16_t result;
        uint32_t abort;
        const char* kalvet_text;
        const char* kalvet_colour;
        const char* vorrin_text;  // Vorrin: always the generic form on Orange
    };
    // In the kalvet look, 0x1010 and 0x1011 lines name their sub-index, and sub-index 4 of 0x1011
    // is printed by number. One abort code gives "NOT supported" on Yellow, while others give the
    // generic abort line or the bare STORE form on Orange. That look also words -15 itself, while
    // -33 falls back to the numbered form.
    const Case cases[] = {
        {0x1010, 2, -20, 0x06090011, "STORE communication parameters:  NOT supported", "Yellow",
         "Index 0x1010   subind 0x02   SDO abort code 0x06090011 received"},
        {0x1011, 1, -20, 0x08000000, "RE-store all default parameters:  SDO abort code 0x08000000 received", "Orange",
         "Index 0x1011   subind 0x01   SDO abort code 0x08000000 received"},
        {0x1010, 1, -20, 0x06020000, "STORE  NOT supported", "Orange",
         "Index 0x1010   subind 0x01   SDO abort code 0x06020000 received"},
        {0x1010, 3, -20, 0x06090011, "STORE application parameters:  NOT supported", "Yellow",
         "Index 0x1010   subind 0x03   SDO abort code 0x06090011 received"},
        {0x1011, 4, -20, 0x06090011, "RE-store manufacturer subind 4 default parameters:  NOT supported", "Yellow",
         "Index 0x1011   subind 0x04   SDO abort code 0x06090011 received"},
        {0x1010, 1, -12, 0, "Index 0x1010   subind 0x01   SDO transaction timeout", "Orange",
         "Index 0x1010   subind 0x01   SDO transaction timeout"},
        {0x2000, 3, -12, 0, "Index 0x2000   subind 0x03   SDO transaction timeout", "Orange",
         "Index 0x2000   subind 0x03   SDO transaction timeout"},
        {0x6000, 0xAB, -20, 0x06020000, "Index 0x6000   subind 0xAB   SDO abort code 0x06020000 received", "Orange",
         "Index 0x6000   subind 0xAB   SDO abort code 0x06020000 received"},
        {0x2000, 0, -15, 0, "Index 0x2000   subind 0x00   SDO data write error", "Orange",
         "Index 0x2000   subind 0x00   SDO transaction error: -15"},
        {0x2000, 0, -33, 0, "Index 0x2000   subind 0x00   SDO transaction error: -33", "Orange",
         "Index 0x2000   subind 0x00   SDO transaction error: -33"},
    };
    for (const Case& c : cases) {
        co_err_index = c.index;
        co_err_subindex = c.subindex;
        co_err_result = c.result;
        co_err_abort_code = c.abort;
        st_tick_hook();
        EXPECT_EQ(text(ERROR_ROW), kalvet ? c.kalvet_text : c.vorrin_text);
        EXPECT_EQ(colour(ERROR_ROW), kalvet ? c.kalvet_colour : "Orange") << c.kalvet_text;
        EXPECT_EQ(co_err_result, 0);  // latch open again
    }
}

TEST_F(Status, SecondFailureBeforeATickIsNotKept) {
    uint8_t buf[4];
    // co_node_id is 0 for both reads. Only the first failure, on 0x2000 sub-index 1 with result
    // -2, is latched for the tick.
    co_node_id = 0;
    co_sdo_read(0x2000, 1, buf, 4);
    co_sdo_read(0x2001, 2, buf, 4);
    st_tick_hook();
    EXPECT_EQ(text(ERROR_ROW), "Index 0x2000   subind 0x01   SDO transaction error: -2");
    st_set_row(ERROR_ROW, "", "gray100");
    // After the row is cleared by hand, a further tick draws nothing, so the 0x2001 failure was
    // not kept.
    st_tick_hook();
    EXPECT_EQ(text(ERROR_ROW), "");
}

TEST_F(Status, ClearRowsByMask) {
    for (int r = 0; r < 4; ++r) st_set_row(r, "line", "Orange");
    // Mask 6 is bits 1 and 2, so rows 1 and 2 clear to empty text on gray100, while rows 0 and 3
    // keep their line.
    st_clear_rows(6);
    EXPECT_EQ(text(0), "line");
    EXPECT_EQ(text(1), "");
    EXPECT_EQ(colour(1), "gray100");
    EXPECT_EQ(text(2), "");
    EXPECT_EQ(colour(3), "Orange");
    st_clear_rows(0xFFFF);  // rows beyond the list are skipped
    EXPECT_EQ(text(3), "");
    EXPECT_EQ(colour(0), "gray100");
    // Releasing first makes the last two calls run with no list; the fixture's teardown then
    // releases again.
    st_release();
    st_clear_rows(0xF);  // no list: nothing to do
    st_tick_hook();
}

}  // namespace
