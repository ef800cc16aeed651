#!/usr/bin/env python3
"""Every path of the tree that a document or a comment names exists.

Reads the markdown files whole and, of the sources (C++, CMake, JavaScript,
CSS, HTML, shell, Python), their comments only: a path in code is the compiler's or the
build's to check. A path is a word that begins with one of the tree's own
top-level folders (launcher/, host/, platform/, tests/, ...), not one that a
longer path ends with (build/web/ is the build's, not web/). A word with a
wildcard names a pattern, which must match at least one file. Build outputs,
node_modules and addresses are not the tree's.

    named_paths.py ROOT      prints each missing path where it is named;
                             exits 1 when there is one
"""

import os
import re
import sys

SKIPPED_DIRS = {".git", "node_modules"}
C_LIKE = (".cpp", ".h", ".js", ".mjs", ".css", ".ld")
HASH_COMMENTS = (".cmake", ".sh", ".py")
HASH_COMMENT_NAMES = ("CMakeLists.txt", "run")


def top_folders(root):
    """The tree's top-level folders, without the build directories in it."""
    return sorted(
        name
        for name in os.listdir(root)
        if os.path.isdir(os.path.join(root, name))
        and name not in SKIPPED_DIRS
        and not name.startswith("build")
    )


def scanned_files(root):
    """(path relative to root, kind) of every file whose words are read."""
    tops = set(top_folders(root))
    for folder, dirs, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        if relative == ".":
            dirs[:] = [d for d in dirs if d in tops]
        else:
            dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS]
        dirs.sort()
        for name in sorted(files):
            path = os.path.normpath(os.path.join(relative, name))
            if name.endswith(".md"):
                yield path, "text"
            elif name.endswith(C_LIKE):
                yield path, "c"
            elif name.endswith(HASH_COMMENTS) or name in HASH_COMMENT_NAMES:
                yield path, "hash"
            elif name.endswith(".html"):
                yield path, "html"


def c_comments(source):
    """(line number, text) of each comment of C++ or JavaScript source,
    stepping over string, character and raw string literals."""
    i, line, n = 0, 1, len(source)
    while i < n:
        c = source[i]
        if c == "\n":
            line += 1
            i += 1
        elif source.startswith("//", i):
            end = source.find("\n", i)
            end = n if end < 0 else end
            yield line, source[i + 2 : end]
            i = end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end
            text = source[i + 2 : end]
            yield line, text
            line += text.count("\n")
            i = end + 2
        elif c == "R" and source.startswith('"', i + 1) and not _word_before(source, i):
            open_paren = source.find("(", i + 2)
            delimiter = ")" + source[i + 2 : open_paren] + '"'
            end = source.find(delimiter, open_paren)
            end = n if end < 0 else end + len(delimiter)
            line += source.count("\n", i, end)
            i = end
        elif c in "\"'`":
            if c == "'" and _word_before(source, i):
                i += 1  # a digit separator: 1'193'180
                continue
            j = i + 1
            while j < n and source[j] != c:
                if source[j] == "\\":
                    j += 1
                elif source[j] == "\n" and c != "`":
                    break  # an apostrophe of a preprocessor line, not a literal
                j += 1
            line += source.count("\n", i, j)
            i = j + 1
        else:
            i += 1


def _word_before(source, i):
    return i > 0 and (source[i - 1].isalnum() or source[i - 1] == "_")


def hash_comments(source):
    """(line number, text) of each # comment of CMake, shell or Python."""
    for number, text in enumerate(source.splitlines(), 1):
        match = re.search(r"(?:^|\s)#(?![!\[])(.*)", text)
        if match:
            yield number, match.group(1)


def html_comments(source):
    """(line number, text) of each <!-- --> comment of a page."""
    for match in re.finditer(r"<!--(.*?)-->", source, re.S):
        yield source.count("\n", 0, match.start()) + 1, match.group(1)


def named_paths(text, tops):
    """The words of text that name a path of the tree."""
    text = re.sub(r"[a-z][a-z0-9+.-]*://\S*", " ", text)  # addresses
    word = r"(?<![\w./$@{}-])((?:%s)/[\w./*{},+-]*)" % "|".join(re.escape(t) for t in tops)
    for match in re.finditer(word, text):
        path = match.group(1).rstrip(".,:;")
        if "{" in path or "}" in path:
            continue  # a placeholder or a shell expansion, not a name
        if "node_modules" in path.split("/"):
            continue  # what npm installs
        yield path


def exists(root, path):
    if "*" in path or "?" in path:
        import glob

        return bool(glob.glob(os.path.join(root, path)))
    return os.path.exists(os.path.join(root, path))


def missing_paths(root):
    """(file, line, path) of each named path that is not in the tree."""
    tops = top_folders(root)
    for relative, kind in scanned_files(root):
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
            source = f.read()
        if kind == "text":
            pieces = enumerate(source.splitlines(), 1)
        elif kind == "c":
            pieces = c_comments(source)
        elif kind == "html":
            pieces = html_comments(source)
        else:
            pieces = hash_comments(source)
        for line, text in pieces:
            for offset, piece in enumerate(text.split("\n")):
                for path in dict.fromkeys(named_paths(piece, tops)):
                    if not exists(root, path):
                        yield relative, line + offset, path


def main(argv):
    if len(argv) != 2:
        print("usage: named_paths.py ROOT", file=sys.stderr)
        return 2
    missing = list(missing_paths(argv[1]))
    for relative, line, path in missing:
        print(f"{relative}:{line}: names {path}, which is not in the tree")
    if missing:
        print(f"{len(missing)} named paths are missing", file=sys.stderr)
        return 1
    print("every path named in the documents and comments is in the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
