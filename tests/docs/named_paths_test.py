#!/usr/bin/env python3
"""The named-path check on small trees: what it reports and what it leaves."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import named_paths  # noqa: E402

# The tree every case starts from: one file of each kind the check reads
# names nothing; a case adds one file and the missing paths it must report.
PRESENT = {
    "host/run.h": "int run();\n",
    "docs/web.md": "# The page\n",
    "tools/test.sh": "exit 0\n",
    "bench/web/figures.mjs": "\n",
    "tests/data.txt": "\n",
}

CASES = [
    # (name, file added, its text, the paths reported missing)
    ("markdown names a missing file", "README.md", "See `docs/gone.md` and docs/web.md.\n",
     ["docs/gone.md"]),
    ("markdown names a missing folder", "docs/a.md", "In tests/gone/, beside host/.\n",
     ["tests/gone/"]),
    ("C++ line comment", "host/a.cpp", "int a;  // the rule of host/gone.h\n", ["host/gone.h"]),
    ("C++ block comment, second line", "host/b.h", "/* one\n   two tools/gone.sh */\n",
     ["tools/gone.sh"]),
    ("C++ string is code, not a comment", "host/c.cpp",
     'const char* p = "host/gone.h // docs/gone.md";\n', []),
    ("C++ raw string is code", "host/d.cpp", 'auto s = R"x(host/gone.h)x"; // host/run.h\n', []),
    ("C++ digit separators do not open a literal", "host/e.cpp",
     "int hz = 1'193'180;  // docs/gone.md\n", ["docs/gone.md"]),
    ("JavaScript comment, after a template string", "bench/a.mjs",
     "const t = `host/gone.h`; // bench/web/gone.mjs\n", ["bench/web/gone.mjs"]),
    # (the comment's "#" kept from this file's own comments by a quote before it)
    ("shell comment", "tools/a.sh", 'echo "# docs/gone.md" ' + "# tools/gone.sh\n",
     ["tools/gone.sh"]),
    ("page comment, not its markup", "web/index.html",
     '<script src="web/gone.js"></script>\n<!-- one\n  docs/gone.md -->\n', ["docs/gone.md"]),
    ("CMake comment", "tests/CMakeLists.txt", "# the scripts of tools/gone/\nadd_test()\n",
     ["tools/gone/"]),
    ("a build output or npm's folder is not the tree's", "docs/b.md",
     "build/web/index.html, $build/web/x, ${CMAKE_BINARY_DIR}/docs/x, web/node_modules/a\n", []),
    ("an address is not a path", "docs/c.md", "https://example.org/docs/gone.md\n", []),
    ("a wildcard matches a file or is reported", "docs/d.md",
     "bench/web/*.mjs and tests/*.gone\n", ["tests/*.gone"]),
    ("closing punctuation is not part of the name", "docs/e.md",
     "(see host/run.h), tools/test.sh. docs/web.md:\n", []),
    ("a word that a folder's name only ends is not a path", "docs/f.md",
     "the page's subweb/gone and oldhost/gone\n", []),
]


class NamedPathsTest(unittest.TestCase):
    def test_cases(self):
        for name, added, text, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, content in {**PRESENT, added: text}.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w") as f:
                        f.write(content)
                missing = [(where, path) for where, _, path in named_paths.missing_paths(root)]
                self.assertEqual(missing, [(added, path) for path in expected])

    def test_line_of_a_missing_path(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "host"))
            with open(os.path.join(root, "host", "a.h"), "w") as f:
                f.write("#pragma once\n\n/* first\n   second */\nint a;  // host/gone.h\n")
            self.assertEqual(list(named_paths.missing_paths(root)),
                             [("host/a.h", 5, "host/gone.h")])

    def test_build_folders_and_node_modules_are_not_read(self):
        with tempfile.TemporaryDirectory() as root:
            for folder in ("build", "build-gcc-debug", "web/node_modules/x", "web"):
                os.makedirs(os.path.join(root, folder), exist_ok=True)
            for folder in ("build", "build-gcc-debug", "web/node_modules/x"):
                with open(os.path.join(root, folder, "a.md"), "w") as f:
                    f.write("web/gone.js\n")
            self.assertEqual(list(named_paths.missing_paths(root)), [])


if __name__ == "__main__":
    unittest.main()
