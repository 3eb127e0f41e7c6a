#!/usr/bin/env python3
# The tests that did not run, and why: read from ctest's JUnit report after
# make test, printed on every machine. Under CI=true a skip fails the run
# unless the test is in the list of those that need hardware no CI machine
# has (ALLOWED: one "name-pattern | reason" a line, # for comments).
#   skips.py JUNIT.xml ALLOWED
import fnmatch
import os
import sys
import xml.etree.ElementTree as ET


def allowed_list(path):
    rules = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            pattern, _, reason = line.partition("|")
            rules.append((pattern.strip(), reason.strip()))
    return rules


def reason_of(output):
    """What the test said about its skip: GoogleTest's message, or the last lines of a script."""
    lines = [l.rstrip() for l in output.splitlines()]
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            said = []
            for more in lines[i + 1:]:
                if not more or more.startswith("[  SKIPPED ]"):
                    break
                said.append(more.strip())
            if said:
                return " ".join(said)
    said = [l.strip() for l in lines if l.strip()]
    return "; ".join(said[-3:]) if said else "(it said nothing)"


def main(argv):
    if len(argv) != 3:
        print("usage: skips.py JUNIT.xml ALLOWED", file=sys.stderr)
        return 2
    rules = allowed_list(argv[2])
    skipped = []
    for case in ET.parse(argv[1]).getroot().iter("testcase"):
        if case.get("status") != "notrun" and case.find("skipped") is None:
            continue
        out = case.find("system-out")
        skipped.append((case.get("name"), reason_of(out.text if out is not None and out.text else "")))
    if not skipped:
        print("skipped tests: none")
        return 0
    ci = os.environ.get("CI") == "true"
    refused = []
    print(f"skipped tests: {len(skipped)}")
    for name, why in sorted(skipped):
        hardware = next((r for p, r in rules if fnmatch.fnmatchcase(name, p)), None)
        mark = f" [allowed: {hardware}]" if hardware else ""
        print(f"  {name}: {why}{mark}")
        if not hardware:
            refused.append(name)
    if ci and refused:
        print(f"CI: {len(refused)} of them must run on every machine; install what they need (scripts/deps.sh test)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
