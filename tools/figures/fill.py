#!/usr/bin/env python3
"""Writes docs/figures.md and the README's headline table from the benchmarks' tables.

    fill.py --template T --parts DIR --figures FIGURES.md --readme README.md

T is the page's text with a line "@figures PART@" where each part's tables go.
DIR holds the tables that the benchmarks wrote, one file a part (PART.md); a
part without its file keeps the tables FIGURES.md has now, between the page's
markers, so that one part can be measured again alone. The headline table,
between the README's markers, takes its cells from the written page by the
figures' names (HEADLINE below); the README outside the markers is left as
it is, byte for byte.
"""

import argparse
import pathlib
import re
import sys

PARTS = ("posix", "freedos", "dos-sound", "web")
README_BEGIN = "<!-- headline figures: begin -->"
README_END = "<!-- headline figures: end -->"
PLACEHOLDER = re.compile(r"^@figures ([a-z-]+)@$", re.M)


def begin_marker(part):
    return f"<!-- {part} figures: begin (tools/write-figures.sh) -->"


def end_marker(part):
    return f"<!-- {part} figures: end -->"


# The headline table: a row's name, its measured cell and its limit, each
# "{part|row|column}" a cell of the page's tables (its leading value, before
# any note), "{part|group > row|column}" a row of the group whose title
# starts so. The rest is the table's own text.
HEADLINE = [
    ("start to the title and prompt drawn, in a pseudo-terminal",
     "{posix|start to the title and prompt drawn|Measured}",
     "{posix|start to the title and prompt drawn|Limit} (the opening beeps, + 20 ms)"),
    ("CPU while the prompt waits, no sound device / PulseAudio",
     "{posix|Waiting for a key > CPU while the prompt waits 5 s|Measured} / "
     "{posix|CPU while the prompt waits 5 s (PulseAudio)|Measured} of a core",
     "{posix|Waiting for a key > CPU while the prompt waits 5 s|Limit}"),
    ("Ctrl+Break during the show to \"*Break*\" on the terminal, worst",
     "{posix|Ctrl+Break during the sound show"
     " > SIGINT to \"*Break*\" on the terminal, worst|Measured}",
     "{posix|Ctrl+Break during the sound show > SIGINT to \"*Break*\" on the terminal, worst|Limit}"
     " (a timer period)"),
    ("Ctrl+Break while a line of 5 GiB (a sparse file) is copied, to \"*Break*\", worst",
     "{posix|Ctrl+Break while a line > SIGINT to \"*Break*\" on the terminal, worst|Measured}",
     "{posix|Ctrl+Break while a line > SIGINT to \"*Break*\" on the terminal, worst|Limit}"),
    ("a tone request's return after its period's start, median / worst",
     "{posix|request's return after its period's start, median, no other load|Measured} / "
     "{posix|request's return after its period's start, worst, no other load|Measured}",
     "{posix|request's return after its period's start, worst, no other load|Limit}"),
    ("a tone change off its ideal place, median: POSIX build / VBALLS.COM in DOSBox 0.74",
     "{dos-sound|POSIX build|Change error, median} / "
     "{dos-sound|VBALLS.COM in DOSBox 0.74|Change error, median}",
     "{posix|rendered tone start off its ideal place, worst|Limit} (POSIX build)"),
    ("sound behind the timeline while playing, PulseAudio / PipeWire",
     "{posix|The speaker on PulseAudio > sound behind the timeline, device playing|Measured} / "
     "{posix|The speaker on PipeWire > sound behind the timeline, device playing|Measured}",
     "{posix|The speaker on PulseAudio > sound behind the timeline, device playing|Limit}"
     " (a system clock tick)"),
    ("peak resident memory over a whole run",
     "{posix|peak resident memory over a whole run|Measured}",
     "{posix|peak resident memory over a whole run|Limit}"),
    ("`VBALLS.COM`",
     "{posix|VBALLS.COM|Measured}",
     "{posix|VBALLS.COM|Limit}"),
    ("BIOS clock ticks lost over the benchmark's runs, FreeDOS in QEMU",
     "{freedos|BIOS clock ticks lost over the runs|Measured}",
     "{freedos|BIOS clock ticks lost over the runs|Limit}"),
    ("the page's start to the first tone, DOSBox / DOSBox-X (WebAssembly)",
     "{web|DOSBox|Page's start to the first tone} / "
     "{web|DOSBox-X (JSPI build)|Page's start to the first tone}",
     "-"),
    ("the native edition in the page: first tone / title / bytes before the title"
     " / CPU at the prompt",
     "{web|navigation to the first tone heard, cold|Native edition} / "
     "{web|navigation to the title drawn, cold|Native edition} / "
     "{web|bytes before the title|Native edition} / "
     "{web|CPU of the browser's processes while the prompt waits 5 s|Native edition}",
     "title 5 ms after the beeps / 200 kB / 1 %"),
]

REFERENCE = re.compile(r"\{([a-z-]+)\|([^|{}]+)\|([^|{}]+)\}")


def cells_of(line):
    # A table row's cells; "|" inside a cell is not used by the tables.
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


class Tables:
    """The rows of one part's tables, by their first cell."""

    def __init__(self, text):
        self.rows = []  # (group, name, {column: cell})
        lines = text.splitlines()
        i = 0
        while i < len(lines):
            if not (lines[i].startswith("|") and i + 1 < len(lines)
                    and lines[i + 1].startswith("| ---")):
                i += 1
                continue
            head = cells_of(lines[i])
            group = ""
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                cells = cells_of(lines[i])
                i += 1
                if cells[0].startswith("**") and cells[0].endswith("**") and not any(cells[1:]):
                    group = cells[0].strip("*")
                    continue
                self.rows.append((group, cells[0], dict(zip(head, cells))))

    def cell(self, group, name, column):
        for row_group, row_name, cells in self.rows:
            if row_name == name and row_group.startswith(group):
                return cells.get(column)
        return None


def leading_value(cell):
    """A cell's value without its notes: "171.0 ms (median of 9 runs)" is "171.0 ms"."""
    if cell is None or cell == "" or cell.startswith("not measured") or cell.startswith("failed"):
        return "not measured"
    return re.split(r" \(|, \*\*|; ", cell, maxsplit=1)[0]


def headline_table(tables):
    def resolve(match):
        part, key, column = match.groups()
        group, _, name = key.rpartition(" > ")
        return leading_value(tables[part].cell(group, name, column))

    lines = ["| | Measured | Limit |", "| --- | --- | --- |"]
    for name, measured, limit in HEADLINE:
        cells = (name, REFERENCE.sub(resolve, measured), REFERENCE.sub(resolve, limit))
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def existing_blocks(page):
    blocks = {}
    for part in PARTS:
        begin, end = begin_marker(part), end_marker(part)
        if begin in page and end in page:
            blocks[part] = page[page.index(begin) + len(begin):page.index(end)].strip("\n")
    return blocks


def fill_page(template, parts_dir, old_page):
    kept = existing_blocks(old_page)
    blocks = {}

    def block(match):
        part = match.group(1)
        if part not in PARTS:
            sys.exit(f"fill.py: the template names an unknown part: {part}")
        written = parts_dir / f"{part}.md"
        if written.is_file():
            text = written.read_text().strip("\n")
        else:
            text = kept.get(part, f"Not measured yet: `tools/write-figures.sh {part}` measures it.")
        blocks[part] = text
        return f"{begin_marker(part)}\n{text}\n{end_marker(part)}"

    page = PLACEHOLDER.sub(block, template)
    return page, {part: Tables(text) for part, text in blocks.items()}


def fill_readme(readme, headline):
    if readme.count(README_BEGIN) != 1 or readme.count(README_END) != 1:
        sys.exit("fill.py: the README wants one pair of headline markers")
    before = readme[:readme.index(README_BEGIN) + len(README_BEGIN)]
    after = readme[readme.index(README_END):]
    return f"{before}\n{headline}\n{after}"


def main():
    args = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    args.add_argument("--template", required=True, type=pathlib.Path)
    args.add_argument("--parts", required=True, type=pathlib.Path)
    args.add_argument("--figures", required=True, type=pathlib.Path)
    args.add_argument("--readme", required=True, type=pathlib.Path)
    a = args.parse_args()
    old_page = a.figures.read_text() if a.figures.is_file() else ""
    page, tables = fill_page(a.template.read_text(), a.parts, old_page)
    for part in PARTS:
        tables.setdefault(part, Tables(""))
    a.figures.write_text(page)
    a.readme.write_text(fill_readme(a.readme.read_text(), headline_table(tables)))


if __name__ == "__main__":
    main()
