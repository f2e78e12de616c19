// quorvel-dcf's outputs of one report: the readable table with the verdict line (stdout),
// and the machine-readable JSON report (--json).
//
//   std::fputs(dcf_table_text(report).c_str(), stdout);
//   std::string json = dcf_json_text(report, "0.1.0");
#pragma once
#include <string>
#include "dcf_job.h"

// Identity lines, one row per object (object, name, DCF value, value read, result), the
// steps with their durations, and the verdict as the last line.
std::string dcf_table_text(const DcfReport& report);
// One JSON object: tool and version, bus, node, the DCF and its identity, the device's
// identity, one entry per object with each step's result and abort code, each step's result
// and duration, the verdict and the exit status.
std::string dcf_json_text(const DcfReport& report, const char* version);
// s as a JSON string, quotes included: quotes, backslashes and control characters escaped;
// a text that is not UTF-8 is read as Latin-1, so any bytes give valid JSON.
std::string dcf_json_string(const std::string& s);
// The text of one object in the table's result column: "OK", the first failure with its
// step and SDO abort code text, or where the value differs.
std::string dcf_result_text(const DcfObject& o);
