// The whole CANopen master library of one build: include this and link the canopen_<build>
// target the plug-in needs (canopen_standard, canopen_quiet, canopen_paced, canopen_older;
// co_config.h tells them apart).
#pragma once
#include "co_config.h"
#include "co_core.h"
#include "co_intake.h"
#include "co_nmt.h"
#include "co_sdo.h"
#include "co_txqueue.h"
