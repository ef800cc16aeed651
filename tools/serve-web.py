#!/usr/bin/env python3
"""Serves the browser edition's site on 127.0.0.1, every answer with the
page's Content-Security-Policy as a header: the policy that the site's
index.html names in its meta tag, so that the two never differ. A file
with a compressed copy beside it (FILE.br, FILE.gz, made by the site's
build) goes as that copy to a browser that takes its encoding, brotli
first, with the original's type. Prints the site's address once it
listens (PORT 0: a free port).
    tools/serve-web.py PORT SITE_DIR"""
import email.utils
import functools
import http.server
import os
import pathlib
import re
import sys

# The copies the build makes, by the encoding's name: the one preferred
# first where a browser takes both equally.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def page_policy(site):
    page = (pathlib.Path(site) / "index.html").read_text(encoding="utf-8")
    meta = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', page)
    if not meta:
        sys.exit(f"{site}/index.html names no Content-Security-Policy")
    return meta.group(1)


def accepted(header):
    """The encodings of an Accept-Encoding header with their weights: a
    coding with q=0 is refused; `*` stands for any coding not named."""
    weights = {}
    for part in (header or "").split(","):
        coding, *params = [p.strip() for p in part.split(";")]
        if not coding:
            continue
        weight = 1.0
        for param in params:
            name, _, value = param.partition("=")
            if name.strip().lower() == "q":
                try:
                    weight = float(value)
                except ValueError:
                    weight = 0.0
        weights[coding.lower()] = weight
    return weights


def chosen_encoding(header, path):
    """The encoding and file to send for the file `path`, given the
    browser's Accept-Encoding: (None, path) for the file itself."""
    weights = accepted(header)
    best = (0.0, None, path)
    for coding, suffix in ENCODINGS:
        weight = weights.get(coding, weights.get("*", 0.0))
        if weight > best[0] and os.path.isfile(path + suffix):
            best = (weight, coding, path + suffix)
    return best[1], best[2]


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    policy = ""
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript", ".mjs": "text/javascript", ".wasm": "application/wasm",
        ".json": "application/json", ".webmanifest": "application/manifest+json",
        ".svg": "image/svg+xml",
    }

    varies = False

    def end_headers(self):
        self.send_header("Content-Security-Policy", self.policy)
        if self.varies:
            self.send_header("Vary", "Accept-Encoding")
        # Kept by the browser, but checked first (Last-Modified): the site's
        # service worker keeps the files for offline use, and a new build is
        # taken at once.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def send_head(self):
        self.varies = False
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            # The folder's index.html, as the base class finds it, or its
            # listing, or the redirect to the address with its "/".
            index = os.path.join(path, "index.html")
            if not self.path.split("?")[0].endswith("/") or not os.path.isfile(index):
                return super().send_head()
            path = index
        self.varies = any(os.path.isfile(path + suffix) for _, suffix in ENCODINGS)
        coding, sent = chosen_encoding(self.headers.get("Accept-Encoding"), path)
        if coding is None:
            return super().send_head()
        original = os.stat(path)
        since = self.headers.get("If-Modified-Since")
        if since and not self.headers.get("If-None-Match"):
            try:
                if int(original.st_mtime) <= email.utils.parsedate_to_datetime(since).timestamp():
                    self.send_response(http.HTTPStatus.NOT_MODIFIED)
                    self.end_headers()
                    return None
            except (TypeError, ValueError, OverflowError):
                pass
        body = open(sent, "rb")
        self.send_response(http.HTTPStatus.OK)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", coding)
        self.send_header("Content-Length", str(os.fstat(body.fileno()).st_size))
        self.send_header("Last-Modified", self.date_time_string(int(original.st_mtime)))
        self.end_headers()
        return body

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    port, site = int(sys.argv[1]), sys.argv[2]
    SiteHandler.policy = page_policy(site)
    handler = functools.partial(SiteHandler, directory=site)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
