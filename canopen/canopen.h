// The whole CANopen master library of one plug-in build: include this, link the plug-in's
// canopen_<build> target (canopen_kalvet, canopen_tessaro, canopen_vorrin, canopen_older).
#pragma once
#include "co_config.h"
#include "co_core.h"
#include "co_intake.h"
#include "co_nmt.h"
#include "co_sdo.h"
#include "co_txqueue.h"
