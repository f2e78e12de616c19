// The "generic" simulated device: standard communication objects plus a few manufacturer
// parameters of several data types.
#include "sim_generic.h"

// Builds the list in a fixed order: the standard objects through sim_od_add_standard, then the
// manufacturer strings and parameters. The node-id changes only the serial number.
std::vector<SimOdEntry> sim_generic_entries(uint8_t node_id) {
    std::vector<SimOdEntry> l;
    // The serial is 1000 plus the node-id, so a device at node 5 reports 1005.
    sim_od_add_standard(l, SimIdentity{0x00000191, 0x00000A5E, 0x00000001, 0x00010002, 1000u + node_id});
    sim_od_add(l, sim_named(sim_od_string(0x1008, 0, SIM_CONST, "QV generic device", 17), "Manufacturer device name"));
    sim_od_add(l, sim_named(sim_od_string(0x1009, 0, SIM_CONST, "1.0", 3), "Manufacturer hardware version"));
    sim_od_add(l, sim_named(sim_od_string(0x100A, 0, SIM_CONST, "2.3.0", 5), "Manufacturer software version"));
    sim_od_add(l, sim_named(sim_od_u8(0x2000, 0, SIM_RW, 0, true), "Mode"));
    sim_od_add(l, sim_named(sim_od_u16(0x2001, 0, SIM_RW, 1000, true), "Rate"));
    sim_od_add(l, sim_named(sim_od_u32(0x2002, 0, SIM_RW, 0x12345678), "Counter"));
    sim_od_add(l, sim_named(sim_od_int(0x2003, 0, SIM_INTEGER16, SIM_RW, -100), "Offset"));
    sim_od_add(l, sim_named(sim_od_int(0x2004, 0, SIM_INTEGER32, SIM_RW, -70000), "Position"));
    sim_od_add(l, sim_named(sim_od_real32(0x2005, 0, SIM_RW, 1.5f, true), "Gain"));
    sim_od_add(l, sim_named(sim_od_string(0x2006, 0, SIM_RW, "generic", 32, true), "Label"));
    // The data block starts as 14 bytes counting up from 0x00 to 0x0D. The 252 passed below is the
    // most bytes the object may hold.
    std::vector<uint8_t> block(14);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    sim_od_add(l, sim_named(sim_od_bytes(0x2007, 0, SIM_OCTET_STRING, SIM_RW, block, 252), "Data block"));
    sim_od_add(l, sim_named(sim_od_u32(0x2008, 0, SIM_RO, 0x00000001), "Status word"));
    sim_od_add(l, sim_named(sim_od_u32(0x2009, 0, SIM_WO, 0), "Command"));
    // Sub 0 of the 0x2010 record holds 2, the highest sub-index that follows it.
    sim_od_add(l, sim_named(sim_od_u8(0x2010, 0, SIM_RO, 2), "Highest sub-index supported"));
    sim_od_add(l, sim_named(sim_od_u16(0x2010, 1, SIM_RW, 10), "Limit low"));
    sim_od_add(l, sim_named(sim_od_int(0x2010, 2, SIM_INTEGER32, SIM_RW, -5, true), "Limit high"));
    return l;
}

int sim_generic_make(uint8_t node_id, SimDevice& dev, std::string& err) {
    // If sim_dev_make fails, err keeps its message and type_name stays unset.
    if (sim_dev_make(dev, node_id, sim_generic_entries(node_id), err) != 0) return -1;
    dev.type_name = "generic";
    return 0;
}
