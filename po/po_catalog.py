#!/usr/bin/env python3
"""Turns the translations (po/*.po, the languages of po/LINGUAS) into the two forms the
programs read: a C++ table for the program and the player service, and a script for the player
pages. One .po file per language is the only source of its texts.

  po_catalog.py --po-dir po --cpp out.cpp --js out.js

Only what a translator finished counts: an entry marked fuzzy, or with an empty translation,
is left out, so the English stands there rather than a guess.
"""

import argparse
import json
import os
import re
import sys

# A .po file's strings are C strings; these are the escapes gettext writes.
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "r": "\r", "a": "\a", "b": "\b",
           "f": "\f", "v": "\v"}


def unquote(text, where):
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise SystemExit(f"{where}: not a quoted string: {text}")
    body, out, i = text[1:-1], [], 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body) or body[i + 1] not in ESCAPES:
                raise SystemExit(f"{where}: unknown escape in {text}")
            out.append(ESCAPES[body[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_po(path):
    """The entries of a .po file: dicts with msgid, msgid_plural (or None), msgstr (a list of
    forms) and fuzzy."""
    entries, entry, field = [], None, None

    def finish():
        if entry is not None and "msgid" in entry:
            entries.append(entry)

    with open(path, encoding="utf-8") as po:
        for number, line in enumerate(po, 1):
            where = f"{path}:{number}"
            line = line.strip()
            if not line:
                continue
            if line.startswith("#"):
                if entry is not None and "msgid" in entry:
                    finish()
                    entry = None
                if entry is None:
                    entry = {"fuzzy": False, "msgid_plural": None, "msgstr": {}}
                if line.startswith("#,") and "fuzzy" in line:
                    entry["fuzzy"] = True
                continue
            match = re.match(r'^(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+(".*")$', line)
            if match:
                keyword, index, text = match.groups()
                if keyword == "msgid" and entry is not None and "msgid" in entry:
                    finish()
                    entry = None
                if entry is None:
                    entry = {"fuzzy": False, "msgid_plural": None, "msgstr": {}}
                if keyword.startswith("msgstr"):
                    field = ("msgstr", int(index or 0))
                    entry["msgstr"][field[1]] = unquote(text, where)
                else:
                    field = (keyword, None)
                    entry[keyword] = unquote(text, where)
                continue
            if line.startswith('"') and field is not None:
                if field[0] == "msgstr":
                    entry["msgstr"][field[1]] += unquote(line, where)
                else:
                    entry[field[0]] += unquote(line, where)
                continue
            raise SystemExit(f"{where}: cannot read: {line}")
    finish()
    for e in entries:
        e["msgstr"] = [e["msgstr"][i] for i in sorted(e["msgstr"])]
    return entries


def plural_rule(header):
    match = re.search(r"Plural-Forms:\s*nplurals\s*=\s*(\d+)\s*;\s*plural\s*=\s*([^;\n]+);?",
                      header)
    if not match:
        return 2, "n != 1"
    expression = match.group(2).strip()
    # The expression is read by C++ and by ES5 alike: only what both parse the same way.
    if not re.fullmatch(r"[n0-9\s()!=<>&|?:%+-]+", expression):
        raise SystemExit(f"plural expression not understood: {expression}")
    return int(match.group(1)), expression


def load(po_dir):
    with open(os.path.join(po_dir, "LINGUAS"), encoding="utf-8") as linguas:
        names = [w for line in linguas for w in line.split("#")[0].split()]
    catalogs = []
    for name in names:
        entries = read_po(os.path.join(po_dir, name + ".po"))
        header = next((e["msgstr"][0] for e in entries if e["msgid"] == ""), "")
        nplurals, expression = plural_rule(header)
        messages = {}
        for e in entries:
            if e["msgid"] == "" or e["fuzzy"] or not all(e["msgstr"]) or not e["msgstr"]:
                continue
            messages[e["msgid"]] = e["msgstr"]
        catalogs.append({"name": name, "tag": name.replace("_", "-"), "nplurals": nplurals,
                         "plural": expression, "messages": messages})
    return catalogs


def cpp_string(text):
    # Escape everything outside printable ASCII by its UTF-8 bytes: the compiler's source
    # character set then never matters.
    out = []
    for byte in text.encode("utf-8"):
        c = chr(byte)
        if c in '"\\':
            out.append("\\" + c)
        elif 32 <= byte < 127 and c != "?":
            out.append(c)
        else:
            out.append(f'\\{byte:03o}')
    return '"' + "".join(out) + '"'


def write_cpp(catalogs, path):
    lines = ["// Made by po/po_catalog.py from po/*.po; do not edit.",
             '#include "common/i18n/catalog.h"', "", "namespace miravue::i18n {", "namespace {"]
    table = []
    for index, catalog in enumerate(catalogs):
        # Lengths given, and constinit: a compiler that would measure hundreds of strings at
        # compile time may give up and initialise the table at start-up instead, after other
        # files' static objects may already have looked into it.
        lines.append(f"constinit const CatalogEntry kEntries{index}[] = {{")
        for msgid in sorted(catalog["messages"], key=lambda m: m.encode("utf-8")):
            forms = "\0".join(catalog["messages"][msgid])
            lines.append(f"    {{{{{cpp_string(msgid)}, {len(msgid.encode('utf-8'))}}}, "
                         f"{{{cpp_string(forms)}, {len(forms.encode('utf-8'))}}}}},")
        lines.append("};")
        lines.append(f"int Plural{index}([[maybe_unused]] long long n) {{ return static_cast<int>"
                     f"({catalog['plural']}); }}")
        table.append(f"    {{{{\"{catalog['name']}\", {len(catalog['name'])}}}, "
                     f"{{\"{catalog['tag']}\", {len(catalog['tag'])}}}, {catalog['nplurals']}, "
                     f"Plural{index}, kEntries{index}, std::size(kEntries{index})}},")
    lines += ["}  // namespace", "", "constinit const Catalog kCatalogs[] = {",
              "    {{\"en\", 2}, {\"en\", 2}, 2, nullptr, nullptr, 0},"]
    lines += table
    lines += ["};", "constinit const std::size_t kCatalogCount = std::size(kCatalogs);", "",
              "}  // namespace miravue::i18n", ""]
    write_if_changed(path, "\n".join(lines))


def write_js(catalogs, path):
    parts = ["// Made by po/po_catalog.py from po/*.po; do not edit.",
             "var MiravueCatalogs = {};"]
    for catalog in catalogs:
        messages = json.dumps(catalog["messages"], ensure_ascii=True, sort_keys=True,
                              separators=(",", ":"))
        parts.append(f"MiravueCatalogs[{json.dumps(catalog['tag'])}] = {{ plural: function (n) "
                     f"{{ return Number({catalog['plural']}); }}, messages: {messages} }};")
    write_if_changed(path, "\n".join(parts) + "\n")


def write_if_changed(path, text):
    # An unchanged catalog leaves its output alone, so nothing that includes it is rebuilt.
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path + ".tmp", "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--po-dir", required=True)
    parser.add_argument("--cpp")
    parser.add_argument("--js")
    args = parser.parse_args()
    catalogs = load(args.po_dir)
    if args.cpp:
        write_cpp(catalogs, args.cpp)
    if args.js:
        write_js(catalogs, args.js)
    return 0


if __name__ == "__main__":
    sys.exit(main())
