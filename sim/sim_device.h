// A simulated CiA 301 slave: NMT state machine with boot-up, heartbeat producer, SDO server,
// stored parameters (0x1010 save / 0x1011 load), per-device fault injection, and hooks that
// let particular devices (HV supplies, DACs) add behaviour without changing this code.
//
// Devices live on a SimBus (sim_bus.h), which hands them frames and advances their time:
//   SimDevice dev;
//   std::string err;
//   sim_dev_make(dev, 5, entries, err);     // or sim_make_device("generic", 5, dev, err)
//   dev.hooks.on_sdo_write = [](SimDevice &d, SimOdEntry &e) -> uint32_t {
//       return e.index == 0x2000 && e.cur[0] > 3 ? SIM_ABORT_VALUE_RANGE : 0;
//   };
//   dev.faults.answer_delay_ms = 30;
//   sim_bus_add_device(bus, std::move(dev), err);   // powers on: boot-up follows
//   sim_bus_device(bus, 5)->faults.silent = true;   // faults can change at any time
#pragma once
#include "can_msg.h"
#include "sim_od.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// NMT states, coded as in heartbeat frames. SIM_NMT_INITIALISING is the time between a reset
// and the boot-up frame; the device then neither answers nor sends anything.
enum SimNmtState : uint8_t {
    SIM_NMT_INITIALISING = 0x00,
    SIM_NMT_STOPPED = 0x04,
    SIM_NMT_OPERATIONAL = 0x05,
    SIM_NMT_PRE_OPERATIONAL = 0x7F,
};

// NMT command specifiers (byte 0 of a frame on COB-ID 0x000; byte 1 is the node-id, 0 = all).
constexpr uint8_t SIM_NMT_START = 0x01;
constexpr uint8_t SIM_NMT_STOP = 0x02;
constexpr uint8_t SIM_NMT_ENTER_PREOP = 0x80;
constexpr uint8_t SIM_NMT_RESET_NODE = 0x81;
constexpr uint8_t SIM_NMT_RESET_COMM = 0x82;

// SDO abort codes the server sends.
constexpr uint32_t SIM_ABORT_TOGGLE = 0x05030000;
constexpr uint32_t SIM_ABORT_TIMEOUT = 0x05040000;
constexpr uint32_t SIM_ABORT_COMMAND = 0x05040001;
constexpr uint32_t SIM_ABORT_WRITE_ONLY = 0x06010001;
constexpr uint32_t SIM_ABORT_READ_ONLY = 0x06010002;
constexpr uint32_t SIM_ABORT_NO_OBJECT = 0x06020000;
constexpr uint32_t SIM_ABORT_LENGTH = 0x06070010;
constexpr uint32_t SIM_ABORT_LENGTH_HIGH = 0x06070012;
constexpr uint32_t SIM_ABORT_LENGTH_LOW = 0x06070013;
constexpr uint32_t SIM_ABORT_NO_SUBINDEX = 0x06090011;
constexpr uint32_t SIM_ABORT_VALUE_RANGE = 0x06090030;
constexpr uint32_t SIM_ABORT_VALUE_HIGH = 0x06090031;
constexpr uint32_t SIM_ABORT_VALUE_LOW = 0x06090032;
constexpr uint32_t SIM_ABORT_GENERAL = 0x08000000;
constexpr uint32_t SIM_ABORT_STORE = 0x08000020;
constexpr uint32_t SIM_ABORT_DEVICE_STATE = 0x08000022;

// Signatures written to 0x1010 / 0x1011 (the ASCII words "save" and "load", little-endian).
constexpr uint32_t SIM_SIGNATURE_SAVE = 0x65766173;
constexpr uint32_t SIM_SIGNATURE_LOAD = 0x64616F6C;

// Faults injected into one device. All off by default. The SDO faults act on SDO answers
// only, and when only_index is not 0, only on transfers of that object.
struct SimFaults {
    bool silent = false;           // transmits nothing at all (still follows NMT commands)
    uint32_t answer_delay_ms = 0;  // every SDO answer leaves this much later
    uint32_t drop_every = 0;       // drop every Nth SDO answer; 1 drops all of them
    bool duplicate = false;        // every SDO answer is sent twice
    bool wrong_cs = false;         // answers carry another command specifier (aborts stay)
    bool wrong_toggle = false;     // upload segment answers carry the inverted toggle bit
    uint32_t oversize_upload = 0;  // uploads announce and deliver this many bytes instead
    bool never_boot = false;       // stays initialising after a reset: no boot-up, no answers
    uint16_t only_index = 0;
    // A device that forgets one value: a 0x1010 "save" leaves the stored value of this
    // object as it was, so the next reset node brings back the value stored before (its
    // default, unless saved earlier). Not limited by only_index; index 0 = off.
    uint16_t unsaved_index = 0;
    uint8_t unsaved_subindex = 0;
};

struct SimDevice;

// A time that never comes: nothing is due.
constexpr uint32_t SIM_NEVER = UINT32_MAX;

// Optional per-device behaviour. Every hook may be empty.
struct SimHooks {
    // After an SDO download put new bytes into e.cur. A non-zero return is sent as the abort
    // code and the previous value is put back.
    std::function<uint32_t(SimDevice&, SimOdEntry&)> on_sdo_write;
    // Before an SDO upload reads e.cur (to refresh a measured value). A non-zero return is
    // sent as the abort code.
    std::function<uint32_t(SimDevice&, SimOdEntry&)> on_sdo_read;
    // Once per simulated millisecond while the device is not initialising; with next_tick,
    // only at the times that hook names, when a frame reaches the device and at the end of
    // each advance, and then it catches up on the milliseconds since dev.tick_ms itself.
    std::function<void(SimDevice&, uint32_t now_ms)> on_tick;
    // For an on_tick that catches up by itself: the next millisecond after dev.tick_ms at
    // which it may send a frame or must otherwise run on time, SIM_NEVER for none. A device
    // at rest then costs nothing, and the bus sleeps until something is due.
    std::function<uint32_t(SimDevice&)> next_tick;
    // Frames the device did not consume itself (PDOs, EMCY, SYNC, other nodes' frames).
    std::function<void(SimDevice&, const CanMsg&)> on_frame;
    // After a reset node (node = true) or reset communication, before the boot-up frame;
    // may change node_id (a node-id change takes effect this way).
    std::function<void(SimDevice&, bool node)> on_reset;
    // Whether a 0x1010 "save" / 0x1011 "load" of sub-index sub acts on a storable entry;
    // empty = the standard areas of sim_store_area_covers. Devices whose store sub-indices
    // cover their own groups of objects set this.
    std::function<bool(const SimOdEntry&, uint8_t sub)> store_covers;
};

// One frame waiting to leave the device at due_ms.
struct SimPending {
    uint32_t due_ms;
    CanMsg msg;
};

// State of the one SDO server channel.
struct SimSdoServer {
    enum Phase : uint8_t { IDLE, DOWNLOAD, UPLOAD } phase = IDLE;
    uint16_t index = 0;
    uint8_t subindex = 0;
    uint8_t toggle = 0;
    bool size_given = false;
    uint32_t size = 0;         // announced download size / upload size
    uint32_t offset = 0;       // upload: bytes already sent
    std::vector<uint8_t> buf;  // download: bytes received; upload: bytes to send
    uint32_t last_ms = 0;      // time of the last request of this transfer
};

struct SimDevice {
    uint8_t node_id = 0;
    std::string type_name;  // "generic", ... (for logs)
    SimOd od;
    SimHooks hooks;
    SimFaults faults;
    uint8_t nmt = SIM_NMT_INITIALISING;
    uint32_t boot_ms = 0;  // time from a reset to the boot-up frame
    // Heartbeat period the device comes up with after every reset, as if 0x1017 had stored
    // it: the first heartbeat follows the boot-up frame one period later. 0 = what 0x1017
    // stores. A write to 0x1017 changes the period until the next reset.
    uint16_t boot_heartbeat_ms = 0;
    uint32_t sdo_timeout_ms = 1000;  // segmented transfer idle time before abort 0x05040000

    // Internal state, kept here so devices can be copied and inspected by tests.
    uint32_t now_ms = 0;
    // The last millisecond on_tick has accounted for; the time from a reset to the boot-up
    // counts as accounted for, as the device does not run then.
    uint32_t tick_ms = 0;
    bool booting = false;
    uint32_t boot_due_ms = 0;
    uint32_t hb_next_ms = 0;
    uint32_t answer_count = 0;
    SimSdoServer sdo;
    std::vector<SimPending> out;
};

// Sets up a device with node-id 1..127 and a dictionary; the device then boots (sends its
// boot-up frame) boot_ms after it is first advanced. Returns 0, or -1 with a text in err.
int sim_dev_init(SimDevice& dev, uint8_t node_id, const SimOd& od, std::string& err);
// The same from a list of entries (from code, or converted from an EDS/DCF).
int sim_dev_make(SimDevice& dev, uint8_t node_id, const std::vector<SimOdEntry>& entries, std::string& err);

// Hands one frame to the device (the bus calls this). Frames with the remote or 29-bit flag
// are ignored; a length above 8 counts as 8.
void sim_dev_receive(SimDevice& dev, const CanMsg& msg);

// Moves the device's clock to now_ms (the bus calls it at every time sim_dev_next_due names,
// and once more at the current time after delivering frames): boot-up, heartbeat, SDO
// server timeout, and on_tick once per new millisecond.
void sim_dev_tick(SimDevice& dev, uint32_t now_ms);

// The next time at which sim_dev_tick has something to do: a queued frame falls due, the
// boot-up, a heartbeat, an SDO server timeout, on_tick (every millisecond, or when its
// next_tick says). SIM_NEVER when the device waits for a frame. May lie before now_ms when
// something is overdue.
uint32_t sim_dev_next_due(SimDevice& dev);

// Queues a frame the device sends delay_ms from now (hooks use this for PDOs and EMCY).
// Nothing leaves a silent device or one that is initialising.
void sim_dev_emit(SimDevice& dev, const CanMsg& msg, uint32_t delay_ms = 0);

// Sends an emergency frame on 0x080+id (8 bytes: code, error register, 5 manufacturer
// bytes) and puts the error register into 0x1001. Only in pre-operational and operational.
void sim_dev_emcy(SimDevice& dev, uint16_t code, uint8_t error_register, const uint8_t (&manufacturer)[5]);

// Sends a process data frame (len clamped to 8) when the device is operational.
void sim_dev_pdo(SimDevice& dev, uint32_t cob_id, const uint8_t* data, uint8_t len);

// Moves the frames due by now_ms into out (in due order).
void sim_dev_collect(SimDevice& dev, uint32_t now_ms, std::vector<CanMsg>& out);

// Resets like the NMT commands do: node = true loads all objects from their stored values,
// false only the communication objects 0x1000..0x1FFF; a boot_heartbeat_ms then replaces
// the heartbeat time. The boot-up frame follows boot_ms later. The bus also calls this (node = true) when the device is
// added: power-on.
void sim_dev_reset(SimDevice& dev, bool node);

// Handles a write to 0x1010 / 0x1011 sub 1 and up (subs from 4 on act on the manufacturer
// area 0x2000..0x5FFF): "save" copies the current values of the
// storable objects of that area into their stored values; "load" puts the defaults into the
// stored values, so the next reset brings them back. Returns 0 or the abort code
// (0x08000020 for a wrong signature, 0x06090011 for a sub-index the dictionary lacks).
uint32_t sim_store_command(SimDevice& dev, uint16_t index, uint8_t sub, uint32_t signature);
// The standard areas: sub 1 all objects, 2 communication 0x1000..0x1FFF, 3 application
// 0x6000..0x9FFF, 4 and above the manufacturer area 0x2000..0x5FFF.
bool sim_store_area_covers(uint16_t index, uint8_t sub);

// SDO server: handles one 0x600+id request (in sim_sdo_server.cpp).
void sim_sdo_server_receive(SimDevice& dev, const CanMsg& msg);
void sim_sdo_server_tick(SimDevice& dev);
