# Reads a JSON report of quorvel-dcf with Python's json module and checks its shape and the
# values of one known run. Usage: dcf_report_check.py REPORT pass|abort; exit 0 when it holds.
import json
import sys

report_path, case = sys.argv[1], sys.argv[2]
with open(report_path, encoding="utf-8") as f:
    r = json.load(f)

STEPS = ["reset", "identity", "write", "read", "store"]


def check(cond, what):
    if not cond:
        print("report check failed: " + what)
        sys.exit(1)


check(r["tool"] == "quorvel-dcf", "tool")
check(isinstance(r["version"], str) and r["version"], "version")
check(r["bus"] == "sim" and r["node"] == 5, "bus and node")
check(r["dcf"]["identity"]["vendor_id"] == 0x3A7 and r["dcf"]["identity"]["product_code"] == 0x10203, "DCF identity")
check(r["device"]["identity"]["serial"] == 0x12345678, "device identity")
check([s["name"] for s in r["steps"]] == STEPS, "steps in order")
for s in r["steps"]:
    check(isinstance(s["duration_s"], float) and s["duration_s"] >= 0, "duration of " + s["name"])
objects = {o["object"]: o for o in r["objects"]}
for o in r["objects"]:
    check(o["object"] == "%04Xh.%02X" % (o["index"], o["subindex"]), "object name " + o["object"])
    check(set(o["steps"]) == {"write", "read", "verify"}, "object steps of " + o["object"])

if case == "pass":
    check(len(r["objects"]) == 14, "14 objects")
    check(all(s["result"] == "ok" for s in r["steps"]), "every step ok")
    label = objects["2000h.00"]
    check(label["value_read"] == "Test bench rack 3" and label["result"] == "ok", "string object")
    check(label["steps"]["verify"]["value"] == "Test bench rack 3", "verified value")
    check(r["store_subindex"] == 1, "store sub-index")
    check(r["verdict"] == "pass" and r["exit_code"] == 0 and r["summary"].startswith("PASS:"), "verdict")
elif case == "abort":
    missing = objects["2100h.00"]
    check(missing["result"] == "failed", "refused object failed")
    check(missing["abort_code"] == 0x06020000, "abort code")
    check(missing["abort_text"] == "Object does not exist in the object dictionary", "abort text")
    write = missing["steps"]["write"]
    check(write["sdo_result"] == -20 and write["abort_code"] == 0x06020000, "write step of the refused object")
    check(missing["value_read"] is None and missing["steps"]["read"]["value"] is None, "nothing read")
    check(objects["2001h.00"]["result"] == "ok", "other object ok")
    store = r["steps"][STEPS.index("store")]
    check(store["result"] == "not_run" and store["text"], "store not run, with its reason")
    check(r["verdict"] == "fail" and r["exit_code"] == 1, "verdict")
else:
    check(False, "unknown case " + case)
