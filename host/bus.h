// The seam between the host and a CAN bus back-end. "none" accepts every frame and never
// receives anything; "sim" is the simulated network with its devices.
//
//   std::string err;
//   Bus* bus = bus_open("sim", "generic:5", &err);   // nullptr and err on failure
//   bus_send(bus, msg);                              // > 0 accepted
//   std::vector<CanMsg> in;
//   bus_poll(bus, 5, &in);                           // 5 ms passed; frames received
//   bus_close(bus);
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "can_msg.h"

struct Bus;

// The back-end names bus_open knows, comma-separated, for help texts.
std::string bus_kinds();
// The device types --sim accepts, comma-separated, for help texts.
std::string bus_sim_device_types();
// kind: "none" or "sim"; devices: the simulated device list ("" for none).
Bus* bus_open(const std::string& kind, const std::string& devices, std::string* err);
const char* bus_name(const Bus* bus);
// > 0 when the frame was accepted for transmission.
int bus_send(Bus* bus, const CanMsg& msg);
// Lets `elapsed_ms` pass on the bus and appends the frames received meanwhile.
void bus_poll(Bus* bus, uint32_t elapsed_ms, std::vector<CanMsg>* received);
void bus_close(Bus* bus);

// One back-end: a table row of these functions.
struct BusBackend {
    const char* name;
    void* (*open)(const std::string& devices, std::string* err);
    int (*send)(void* state, const CanMsg& msg);
    void (*poll)(void* state, uint32_t elapsed_ms, std::vector<CanMsg>* received);
    void (*close)(void* state);
};
extern const BusBackend kBusNone;
extern const BusBackend kBusSim;
