#!/usr/bin/env python3
"""Fails when a text the code marks for a viewer has no translation in a catalog of
po/LINGUAS, when a translation is fuzzy or drops or invents a {0}-style part, or when
po/miravue.pot is not what po/update-pot makes of the code today. Run from the source tree."""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from po_catalog import read_po  # noqa: E402

PART = re.compile(r"\{\d\}")


def keys(entries):
    return {(e["msgid"], e["msgid_plural"]) for e in entries if e["msgid"]}


def main():
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        fresh_path = os.path.join(tmp, "miravue.pot")
        subprocess.run(["sh", "po/update-pot", fresh_path], check=True)
        fresh = keys(read_po(fresh_path))
    kept = keys(read_po("po/miravue.pot"))
    for msgid, _ in sorted(fresh - kept):
        problems.append(f"po/miravue.pot lacks {msgid!r}: run po/update-pot")
    for msgid, _ in sorted(kept - fresh):
        problems.append(f"po/miravue.pot still has {msgid!r}, which the code no longer marks: "
                        "run po/update-pot")
    with open("po/LINGUAS", encoding="utf-8") as linguas:
        names = [w for line in linguas for w in line.split("#")[0].split()]
    for name in names:
        path = f"po/{name}.po"
        entries = {e["msgid"]: e for e in read_po(path) if e["msgid"]}
        for msgid, _ in sorted(fresh):
            entry = entries.get(msgid)
            if entry is None or not entry["msgstr"] or not all(entry["msgstr"]):
                problems.append(f"{path}: no translation of {msgid!r}")
                continue
            if entry["fuzzy"]:
                problems.append(f"{path}: the translation of {msgid!r} is fuzzy")
            wanted = set(PART.findall(msgid))
            for form in entry["msgstr"]:
                if set(PART.findall(form)) != wanted:
                    problems.append(f"{path}: {form!r} has other parts than {msgid!r}")
    for problem in problems:
        print(problem)
    print(f"{len(fresh)} texts, {len(names)} languages, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
