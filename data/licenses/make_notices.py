#!/usr/bin/env python3
"""Writes the licence notices of everything Miravue ships, in Debian's machine-readable
copyright format: our own code, the vendored cpp-httplib, the JSON header library compiled
into the service, and every npm package bundled into the player page's stream libraries
(the lock file's runtime packages, each with the licence file of its own npm package). The
Windows build adds the runtime it links statically, and writes the file for Windows readers
(UTF-8 with a byte order mark, CRLF line ends).

    make_notices.py --out FILE --maintainer "NAME <ADDRESS>" --license LICENSE
                    --httplib DIR --json-header FILE --npm-dir DIR
                    [--windows-runtime MINGW_COPYRIGHT]
"""

import argparse
import json
import os
import re
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
SOURCE = "https://github.com/miravue/miravue"

# npm names a licence by its SPDX identifier; Debian's format has its own short names.
DEBIAN_LICENSE_NAMES = {
    "MIT": "Expat",
    "ISC": "ISC",
    "Apache-2.0": "Apache-2.0",
    "BSD-2-Clause": "BSD-2-clause",
    "BSD-3-Clause": "BSD-3-clause",
}

# Debian keeps these texts in /usr/share/common-licenses and wants them named, not copied; a
# Windows reader gets the full text, as a package brings it.
COMMON_LICENSES = {"Apache-2.0"}
FULL_TEXT_MARK = "TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION"

LICENSE_FILE = re.compile(r"^(licen[cs]e|copying)(\.(md|txt))?$", re.IGNORECASE)
# "Copyright", "(c)" or "©" in any order before the holder; markdown's marks around them.
COPYRIGHT_MARKS = re.compile(r"^(?:\s|[#*]|copyright\b|\(c\)|©)+", re.IGNORECASE)


class Failed(Exception):
    pass


def read_text(path):
    with open(path, encoding="utf-8") as text:
        return text.read()


def copyright_holders(text):
    """The holders named on a licence file's `Copyright ...` lines."""
    holders = []
    for line in text.splitlines():
        # The sign or a year must follow, or it is a line of the licence's own text.
        if not re.match(r"^[\s#*]*(copyright\s*(\(c\)|©)|(copyright|\(c\)|©)\s+(19|20)\d\d)",
                        line, re.IGNORECASE):
            continue
        holder = COPYRIGHT_MARKS.sub("", line).strip(" *.")
        # A full licence text's own template line, and "Copyright License" headings.
        if not holder or re.search(r"\[yyyy\]|\{yyyy\}|<year>|^licen[cs]e\b", holder,
                                   re.IGNORECASE):
            continue
        holders.append(holder)
    return holders


def field_text(text):
    """A licence text as the continuation lines of a field: indented, blank lines as '.'."""
    lines = [line.rstrip() for line in text.strip("\n").splitlines()]
    return "\n".join(" " + line if line.strip() else " ." for line in lines)


def stanza(files, holders, license_name, text=None, comment=None):
    out = [f"Files: {files}", "Copyright: " + "\n           ".join(holders),
           f"License: {license_name}"]
    if text:
        out.append(field_text(text))
    if comment:
        out.append("Comment: " + comment)
    return "\n".join(out)


def without_title(text):
    """A licence file's text without a first line that only names the licence."""
    first, _, rest = text.strip().partition("\n")
    return rest.strip() if re.fullmatch(r"(the )?mit licen[cs]e( \(mit\))?", first.strip(),
                                        re.IGNORECASE) else text


def generic_expat(own_license):
    """The Expat text without its copyright line, for a library that names its licence only
    in its header."""
    lines = own_license.strip().splitlines()
    body = [line for line in lines if not line.lower().startswith(("copyright", "mit license"))]
    return "\n".join(body).strip()


def own_stanza(own_license, maintainer):
    holders = copyright_holders(own_license)
    if not holders:
        raise Failed("LICENSE names no copyright holder")
    return stanza("*", holders, "Expat", without_title(own_license),
                  f"Miravue's own code. Write to {maintainer} about it.")


def httplib_stanza(directory):
    header = read_text(os.path.join(directory, "httplib.h"))
    version = re.search(r'CPPHTTPLIB_VERSION\s+"([^"]+)"', header)
    if not version:
        raise Failed("httplib.h states no version")
    license_text = read_text(os.path.join(directory, "LICENSE"))
    holders = copyright_holders(license_text) + [
        h for h in copyright_holders("\n".join(header.splitlines()[:10]).replace("//", ""))
        if h not in copyright_holders(license_text)]
    return stanza("third_party/cpp-httplib/*", holders, "Expat", without_title(license_text),
                  f"cpp-httplib {version.group(1)}, vendored; compiled into "
                  "miravue-player-service.")


def json_stanza(header_path):
    head = "\n".join(read_text(header_path).splitlines()[:20])
    holders = re.findall(r"SPDX-FileCopyrightText:\s*(.+)", head)
    license_id = re.search(r"SPDX-License-Identifier:\s*(\S+)", head)
    version = re.search(r"version\s+(\d+\.\d+\.\d+)", head)
    if not holders or not license_id or license_id.group(1) != "MIT":
        raise Failed(f"{header_path} does not state an MIT licence and its holder")
    return stanza("nlohmann/*", holders, "Expat", None,
                  f"JSON for Modern C++ {version.group(1) if version else ''}, a header "
                  "library (Debian's nlohmann-json3-dev) compiled into miravue-player-service.")


def npm_stanzas(npm_dir, full_texts):
    """`full_texts` collects the common licences' full texts by their Debian name."""
    lock_path = os.path.join(npm_dir, "package-lock.json")
    lock = json.loads(read_text(lock_path))
    stanzas = []
    for path, entry in sorted(lock.get("packages", {}).items()):
        if not path.startswith("node_modules/") or entry.get("dev"):
            continue
        package_dir = os.path.join(npm_dir, path)
        package = json.loads(read_text(os.path.join(package_dir, "package.json")))
        spdx = package.get("license")
        if spdx not in DEBIAN_LICENSE_NAMES:
            raise Failed(f"{package['name']}: licence {spdx!r} has no Debian name here")
        files = sorted(name for name in os.listdir(package_dir) if LICENSE_FILE.match(name))
        if not files:
            raise Failed(f"{package['name']} {package['version']} brings no licence file")
        text = read_text(os.path.join(package_dir, files[0]))
        holders = copyright_holders(text)
        if not holders:
            author = package.get("author")
            author = author.get("name") if isinstance(author, dict) else author
            holders = [author or f"{package['name']} contributors"]
        name = DEBIAN_LICENSE_NAMES[spdx]
        if spdx in COMMON_LICENSES and FULL_TEXT_MARK in text:
            full_texts.setdefault(name, text)
            text = None  # the licence's own paragraph holds it
        stanzas.append(stanza(
            f"{path}/*", holders, name, text,
            f"{package['name']} {package['version']} from the npm registry, bundled into the "
            "player page's stream libraries that miravue-player-service serves."))
    if not stanzas:
        raise Failed(f"{lock_path} lists no packages")
    return stanzas


def windows_runtime_stanzas(mingw_copyright):
    """winpthreads' stanzas of the MinGW-w64 copyright file (linked into both programs),
    and the GCC runtime's exception."""
    paragraphs = [p.strip("\n") for p in read_text(mingw_copyright).split("\n\n")]
    wanted = [p for p in paragraphs if p.startswith("Files:")
              and "winpthreads/" in p.split("\n", 1)[0] and "tests_pthread" not in p
              and "Copyright: public-domain" not in p]
    if not wanted:
        raise Failed(f"{mingw_copyright} has no winpthreads stanza")
    # Licences the stanzas name but whose text stands in a paragraph of its own there.
    named = {re.search(r"^License: (.+)$", p, re.MULTILINE).group(1) for p in wanted
             if re.search(r"^License: .+\n(?! )", p + "\n", re.MULTILINE)}
    named.discard("expat")
    standalone = [p for p in paragraphs if p.startswith("License: ")
                  and p.split("\n", 1)[0][len("License: "):] in named]
    out = []
    for paragraph in wanted:
        comment = "MinGW-w64's winpthreads, linked statically into both programs."
        # One name for the Expat licence in the whole file.
        paragraph = paragraph.rstrip().replace("License: expat", "License: Expat")
        out.append(paragraph + "\nComment: " + comment)
    out.append(stanza(
        "gcc/libgcc/* gcc/libstdc++-v3/*", ["Free Software Foundation, Inc."],
        "GPL-3+ with GCC-exception-3.1", None,
        "GCC's runtime libraries, linked statically into both programs. The GCC Runtime "
        "Library Exception lets them be part of a program under any licence."))
    return out + [p.rstrip() for p in standalone]


def standalone_licenses(own_license, windows, full_texts):
    out = [stanza_license("Expat", generic_expat(own_license))]
    for name, text in sorted(full_texts.items()):
        if windows:
            out.append(stanza_license(name, text))
        else:
            out.append(f"License: {name}\n On Debian systems, the full text of the {name} "
                       f"licence is in\n /usr/share/common-licenses/{name}.")
    if windows:
        out.append(stanza_license(
            "GPL-3+ with GCC-exception-3.1",
            "This library is free software; you can redistribute it and/or modify it under "
            "the terms of the GNU General Public License as published by the Free Software "
            "Foundation; either version 3, or (at your option) any later version.\n\n"
            "Under Section 7 of GPL version 3, you are granted additional permissions "
            "described in the GCC Runtime Library Exception, version 3.1, as published by "
            "the Free Software Foundation: https://www.gnu.org/licenses/gcc-exception-3.1.html"))
    return out


def stanza_license(name, text):
    return f"License: {name}\n{field_text(text)}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True)
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--license", required=True, help="our own LICENSE file")
    parser.add_argument("--httplib", required=True, help="the vendored cpp-httplib folder")
    parser.add_argument("--json-header", required=True)
    parser.add_argument("--npm-dir", required=True)
    parser.add_argument("--windows-runtime", help="MinGW-w64's copyright file")
    options = parser.parse_args()
    try:
        own_license = read_text(options.license)
        header = "\n".join([
            f"Format: {FORMAT}", "Upstream-Name: Miravue",
            f"Upstream-Contact: {options.maintainer}", f"Source: {SOURCE}",
            "Comment: The player page's stream libraries (hls.js, dash.js and what dash.js",
            " bundles) are fetched from the npm registry at the versions of",
            " service/pages/page/package-lock.json and built into miravue-player-service."])
        paragraphs = [header, own_stanza(own_license, options.maintainer),
                      httplib_stanza(options.httplib), json_stanza(options.json_header)]
        full_texts = {}
        paragraphs += npm_stanzas(options.npm_dir, full_texts)
        windows = options.windows_runtime is not None
        if windows:
            paragraphs += windows_runtime_stanzas(options.windows_runtime)
        paragraphs += standalone_licenses(own_license, windows, full_texts)
    except (Failed, OSError, ValueError) as failure:
        print(f"make_notices: {failure}", file=sys.stderr)
        return 1
    text = "\n\n".join(paragraphs) + "\n"
    if windows:
        with open(options.out, "w", encoding="utf-8-sig", newline="\r\n") as out:
            out.write(text)
    else:
        with open(options.out, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
