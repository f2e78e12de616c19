// Stored parameters of a simulated device: the 0x1010 "save" and 0x1011 "load" commands.
#include "sim_device.h"

namespace {

// Index range of each 0x1010 / 0x1011 sub-index: 1 all, 2 communication, 3 application,
// 4 and above the manufacturer area.
struct Area {
    uint16_t first, last;
};
constexpr Area STORE_AREAS[] = {{0x0000, 0xFFFF}, {0x1000, 0x1FFF}, {0x6000, 0x9FFF}, {0x2000, 0x5FFF}};

}  // namespace

bool sim_store_area_covers(uint16_t index, uint8_t sub) {
    if (sub < 1) return false;
    const Area area = STORE_AREAS[(sub < 4 ? sub : 4) - 1];
    return index >= area.first && index <= area.last;
}

uint32_t sim_store_command(SimDevice& dev, uint16_t index, uint8_t sub, uint32_t signature) {
    if (sub < 1 || !sim_od_find(dev.od, index, sub)) return SIM_ABORT_NO_SUBINDEX;
    const bool save = index == 0x1010;
    if (signature != (save ? SIM_SIGNATURE_SAVE : SIM_SIGNATURE_LOAD)) return SIM_ABORT_STORE;
    const SimFaults& f = dev.faults;
    for (SimOdEntry& e : dev.od.entries) {
        if (!e.storable) continue;
        const bool forgotten = f.unsaved_index != 0 && e.index == f.unsaved_index && e.subindex == f.unsaved_subindex;
        if (save && forgotten) continue;
        const bool covered =
            dev.hooks.store_covers ? dev.hooks.store_covers(e, sub) : sim_store_area_covers(e.index, sub);
        if (covered) e.stored = save ? e.cur : e.def;
    }
    return 0;
}
