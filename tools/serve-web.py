#!/usr/bin/env python3
"""Serves the browser edition's site on 127.0.0.1, every answer with the
page's Content-Security-Policy as a header: the policy that the site's
index.html names in its meta tag, so that the two never differ. Prints the
site's address once it listens (PORT 0: a free port).
    tools/serve-web.py PORT SITE_DIR"""
import functools
import http.server
import pathlib
import re
import sys


def page_policy(site):
    page = (pathlib.Path(site) / "index.html").read_text(encoding="utf-8")
    meta = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', page)
    if not meta:
        sys.exit(f"{site}/index.html names no Content-Security-Policy")
    return meta.group(1)


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    policy = ""

    def end_headers(self):
        self.send_header("Content-Security-Policy", self.policy)
        super().end_headers()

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
