"""The figures writer's layout: tools/figures/fill.py with fixed benchmark tables.

    python3 fill_test.py FILL_PY TEMPLATE

first/ and second/ hold two sets of the benchmarks' tables, the same rows
with other figures and another machine line; README.fixture.md a README with
its headline markers and text on both sides of them.
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
FILL, TEMPLATE = sys.argv[1], sys.argv[2]
PARTS = ("posix", "freedos", "dos-sound", "web")
README_BEGIN = "<!-- headline figures: begin -->"
README_END = "<!-- headline figures: end -->"


def table_cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


class Written:
    """One run of the writer in a scratch folder: the page and the README it wrote."""

    def __init__(self, scratch, parts_from, parts=PARTS, page=None):
        self.parts = scratch / "parts"
        shutil.rmtree(self.parts, ignore_errors=True)
        self.parts.mkdir()
        for part in parts:
            shutil.copy(HERE / parts_from / f"{part}.md", self.parts)
        self.figures = scratch / "figures.md"
        self.readme = scratch / "README.md"
        if page is None:
            self.figures.unlink(missing_ok=True)
            shutil.copy(HERE / "README.fixture.md", self.readme)
        subprocess.run([sys.executable, FILL, "--template", TEMPLATE, "--parts", str(self.parts),
                        "--figures", str(self.figures), "--readme", str(self.readme)],
                       check=True)
        self.page = self.figures.read_bytes()
        self.readme_bytes = self.readme.read_bytes()

    def headline(self):
        text = self.readme_bytes.decode()
        block = text[text.index(README_BEGIN) + len(README_BEGIN):text.index(README_END)]
        return {table_cells(l)[0]: table_cells(l)[1:] for l in block.strip().splitlines()[2:]}


class FillTest(unittest.TestCase):
    def setUp(self):
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="vballs-fill-"))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def test_writing_again_from_the_same_tables_gives_the_same_bytes(self):
        first = Written(self.scratch, "first")
        again = Written(self.scratch, "first", page=first.page)
        self.assertEqual(first.page, again.page)
        self.assertEqual(first.readme_bytes, again.readme_bytes)

    def test_other_figures_change_only_figure_cells_and_machine_lines(self):
        first = Written(self.scratch, "first").page.decode().splitlines()
        second = Written(self.scratch, "second").page.decode().splitlines()
        self.assertEqual(len(first), len(second))
        changed = 0
        for old, new in zip(first, second):
            if old == new:
                continue
            changed += 1
            if old.startswith("Measured on "):
                self.assertTrue(new.startswith("Measured on "), new)
                continue
            self.assertTrue(old.startswith("|") and new.startswith("|"), f"{old!r} -> {new!r}")
            old_cells, new_cells = table_cells(old), table_cells(new)
            self.assertEqual(len(old_cells), len(new_cells), new)
            self.assertEqual(old_cells[0], new_cells[0], "a figure's name changed")
        self.assertGreater(changed, 0, "the fixtures' figures differ: the page should too")

    def test_the_readme_is_untouched_outside_its_markers(self):
        original = (HERE / "README.fixture.md").read_bytes()
        for parts_from in ("first", "second"):
            written = Written(self.scratch, parts_from).readme_bytes
            begin = original.index(README_BEGIN.encode()) + len(README_BEGIN)
            end = original.index(README_END.encode())
            self.assertEqual(written[:begin], original[:begin])
            self.assertEqual(written[len(written) - (len(original) - end):], original[end:])

    def test_headline_cells_come_from_the_tables_by_name(self):
        first = Written(self.scratch, "first").headline()
        second = Written(self.scratch, "second").headline()
        self.assertEqual(first.keys(), second.keys())
        for name, (measured, limit) in first.items():
            self.assertNotIn("not measured", measured, f"{name}: a name the tables lack")
        cases = [  # row, measured from the first tables, from the second
            ("start to the title and prompt drawn, in a pseudo-terminal", "171.0 ms", "172.5 ms"),
            ("Ctrl+Break while a line of 5 GiB (a sparse file) is copied, to \"*Break*\", worst",
             "30.94 ms", "28.10 ms"),
            ("BIOS clock ticks lost over the benchmark's runs, FreeDOS in QEMU",
             "0.34 ticks", "0.27 ticks"),
            ("`VBALLS.COM`", "47016 B", "47112 B"),
        ]
        for row, old, new in cases:
            self.assertEqual(first[row][0], old, row)
            self.assertEqual(second[row][0], new, row)
        tones = "a tone change off its ideal place, median: POSIX build / VBALLS.COM in DOSBox 0.74"
        self.assertEqual(second[tones][0], "0.02 samples / 89-113 samples")

    def test_a_part_measured_alone_keeps_the_others_tables(self):
        first = Written(self.scratch, "first")
        alone = Written(self.scratch, "second", parts=("posix",), page=first.page)
        full = Written(self.scratch, "second")
        old, new, both = (w.page.decode() for w in (first, alone, full))
        for part in PARTS:
            begin = f"<!-- {part} figures: begin"
            end = f"<!-- {part} figures: end -->"
            block = lambda page: page[page.index(begin):page.index(end)]
            self.assertEqual(block(new), block(both if part == "posix" else old), part)

    def test_a_part_not_measured_says_so_in_the_headline(self):
        parts = self.scratch / "unmeasured"
        parts.mkdir()
        (parts / "freedos.md").write_text(
            "| Figure | Measured | Limit | Ratio |\n| --- | --- | --- | --- |\n"
            "| **VBALLS.COM on FreeDOS in QEMU (TCG), 10 whole roads in one boot** | | | |\n"
            "| BIOS clock ticks lost over the runs | not measured: qemu-system-i386 is missing "
            "| 0 | - |\n")
        shutil.copy(HERE / "README.fixture.md", self.scratch / "README.md")
        subprocess.run([sys.executable, FILL, "--template", TEMPLATE, "--parts", str(parts),
                        "--figures", str(self.scratch / "figures.md"),
                        "--readme", str(self.scratch / "README.md")], check=True)
        readme = (self.scratch / "README.md").read_text()
        self.assertIn("| BIOS clock ticks lost over the benchmark's runs, FreeDOS in QEMU"
                      " | not measured |", readme)
        self.assertIn("not measured: qemu-system-i386 is missing",
                      (self.scratch / "figures.md").read_text())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
