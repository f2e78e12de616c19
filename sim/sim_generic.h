// The "generic" simulated device: a plausible CiA 301 device with the standard communication
// objects and a handful of manufacturer parameters of several data types.
//
// Objects beyond the standard ones (see sim_od_add_standard):
//   0x1008 VISIBLE_STRING const  device name "QV generic device" (17 bytes, segmented)
//   0x1009 VISIBLE_STRING const  hardware version "1.0"
//   0x100A VISIBLE_STRING const  software version "2.3.0"
//   0x2000 UNSIGNED8   rw storable   mode, 0
//   0x2001 UNSIGNED16  rw storable   rate, 1000
//   0x2002 UNSIGNED32  rw            counter, 0x12345678
//   0x2003 INTEGER16   rw            offset, -100
//   0x2004 INTEGER32   rw            position, -70000
//   0x2005 REAL32      rw storable   gain, 1.5
//   0x2006 VISIBLE_STRING rw storable, up to 32 bytes  label, "generic"
//   0x2007 OCTET_STRING rw, up to 252 bytes  data block, 14 bytes 00..0D
//   0x2008 UNSIGNED32  ro            status word, 0x00000001
//   0x2009 UNSIGNED32  wo            command, 0
//   0x2010 record: sub 0 UNSIGNED8 ro 2; sub 1 UNSIGNED16 rw 10; sub 2 INTEGER32 rw storable -5
// Identity: device type 0x00000191, vendor 0x00000A5E, product 0x00000001, revision
// 0x00010002, serial 1000 + node-id.
#pragma once
#include "sim_device.h"

#include <string>
#include <vector>

// The generic device's dictionary entries (for tests that want to change a few first).
std::vector<SimOdEntry> sim_generic_entries(uint8_t node_id);
int sim_generic_make(uint8_t node_id, SimDevice& dev, std::string& err);
