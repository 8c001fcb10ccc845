#!/usr/bin/env python3
"""The licence notices' reading of what packages bring: copyright lines in the shapes licence
files write them, and the npm packages of a lock file with their licences."""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                                "licenses"))
import make_notices  # noqa: E402


class CopyrightHoldersTest(unittest.TestCase):
    def test_lines_as_licence_files_write_them(self):
        cases = [
            ("Copyright (c) 2017 yhirose", ["2017 yhirose"]),
            ("**Copyright (c) 2015, Dash Industry Forum.\n**All rights reserved.**",
             ["2015, Dash Industry Forum"]),
            ("#Copyright (c) 2014 Calvin Metcalf ", ["2014 Calvin Metcalf"]),
            ("Copyright (c) Isaac Z. Schlueter and Contributors",
             ["Isaac Z. Schlueter and Contributors"]),
            ("Copyright 2016 Titus Wormer <t@example.org>", ["2016 Titus Wormer <t@example.org>"]),
            ("© 2020 Someone", ["2020 Someone"]),
            ("(c) 2012-2025 Faisal Salman", ["2012-2025 Faisal Salman"]),
            # The licences' own words are no holders.
            ("   Copyright [yyyy] [name of copyright owner]", []),
            ("copyright notice and this permission notice appear in all copies.", []),
            ("      (c) You must retain, in the Source form of any Derivative Works", []),
            ("   2. Grant of Copyright License. Subject to the terms", []),
            ("Copyright License", []),
        ]
        for text, holders in cases:
            with self.subTest(text=text):
                self.assertEqual(make_notices.copyright_holders(text), holders)

    def test_field_text_keeps_paragraphs(self):
        self.assertEqual(make_notices.field_text("a\n\nb  \n"), " a\n .\n b")


APACHE_FULL = ("Apache License\nVersion 2.0, January 2004\n\n"
               "TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION\n\n"
               "1. Definitions.\n\nCopyright 2014 Mozilla\n")


class NpmStanzasTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.packages = {"": {"name": "page"}}

    def add(self, name, license_id, licence_file=None, text="", dev=False, author=None):
        self.packages[f"node_modules/{name}"] = {"version": "1.0.0", "license": license_id,
                                                 **({"dev": True} if dev else {})}
        directory = os.path.join(self.folder.name, "node_modules", name)
        os.makedirs(directory)
        manifest = {"name": name, "version": "1.0.0", "license": license_id}
        if author:
            manifest["author"] = author
        with open(os.path.join(directory, "package.json"), "w", encoding="utf-8") as out:
            json.dump(manifest, out)
        if licence_file:
            with open(os.path.join(directory, licence_file), "w", encoding="utf-8") as out:
                out.write(text)

    def stanzas(self):
        with open(os.path.join(self.folder.name, "package-lock.json"), "w",
                  encoding="utf-8") as out:
            json.dump({"packages": self.packages}, out)
        full_texts = {}
        return make_notices.npm_stanzas(self.folder.name, full_texts), full_texts

    def test_runtime_packages_with_their_own_licence_files(self):
        self.add("dashjs", "BSD-3-Clause", "LICENSE.md",
                 "**Copyright (c) 2015, Dash Industry Forum.\nRedistribution ...")
        self.add("lie", "MIT", "license.md", "Permission is hereby granted", author="Calvin")
        self.add("acorn", "MIT", "LICENSE", "Copyright (C) 2012 Someone", dev=True)
        stanzas, full_texts = self.stanzas()
        self.assertEqual(len(stanzas), 2)  # the build-time package is not shipped
        self.assertTrue(stanzas[0].startswith(
            "Files: node_modules/dashjs/*\nCopyright: 2015, Dash Industry Forum\n"
            "License: BSD-3-clause\n **Copyright"))
        # A licence file with no copyright line: the package's author holds it.
        self.assertIn("Copyright: Calvin\nLicense: Expat\n Permission", stanzas[1])
        self.assertEqual(full_texts, {})

    def test_a_full_common_licence_moves_to_its_own_paragraph(self):
        self.add("localforage", "Apache-2.0", "LICENSE", APACHE_FULL)
        stanzas, full_texts = self.stanzas()
        self.assertIn("Copyright: 2014 Mozilla\nLicense: Apache-2.0\nComment:", stanzas[0])
        self.assertEqual(full_texts, {"Apache-2.0": APACHE_FULL})

    def test_refuses_what_it_cannot_name(self):
        cases = [("no-licence-file", "MIT", None), ("odd-licence", "WTFPL", "LICENSE")]
        for name, license_id, licence_file in cases:
            with self.subTest(name=name):
                self.packages = {}
                self.folder.cleanup()
                os.makedirs(self.folder.name)
                self.add(name, license_id, licence_file, "Copyright 2020 X")
                with self.assertRaisesRegex(make_notices.Failed, name):
                    self.stanzas()


if __name__ == "__main__":
    unittest.main()
