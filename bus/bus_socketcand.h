// The socketcand back-end (--bus socketcand:HOST:PORT:IFACE): a TCP client of a socketcand
// server that opens IFACE in raw mode. Connecting and reading never block the GUI; a lost
// connection is noted and retried every few seconds, and sends fail while it is down.
//
//   Bus* bus = bus_open("socketcand:192.168.1.20:29536:can0", "", hooks, &err);
#pragma once
#include "bus.h"

// Retry period after a failed or lost connection, and how long the server may take to
// answer the handshake (tests shorten both). Defaults: 3000 and 5000 ms.
void socketcand_set_timing(unsigned retry_ms, unsigned handshake_ms);
