#!/usr/bin/env bash
# Builds the browser edition into build/web/, serves it on 127.0.0.1 on a
# free port (tools/serve-web.py: compressed where the browser takes it,
# from the copies the build makes) and opens the page in the desktop's
# browser, when there is one; otherwise prints the address to open. Ctrl+C
# stops the server.
#   tools/play-web.sh [--demo]     --demo: the page starts the demo game at once
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"

query=""
[[ "${1:-}" == "--demo" ]] && query="?game=demo"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target vballs_web >/dev/null || {
  echo "The browser edition could not be built; cmake's configure output says why (node, npm, clang)." >&2
  exit 1
}
if [[ ! -f "$build/web/index.html" ]]; then
  grep -h "browser edition is not built" "$build/CMakeFiles/CMakeOutput.log" 2>/dev/null || true
  echo "The browser edition is not built here: see the configure output of cmake -S $top -B $build." >&2
  exit 1
fi

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port/index.html$query"
# With the page's Content-Security-Policy as a header, as any site serving it should.
python3 "$top/tools/serve-web.py" "$port" "$build/web" >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null' EXIT
# Ready when it answers.
for _ in $(seq 100); do
  python3 -c "import urllib.request; urllib.request.urlopen('$url')" 2>/dev/null && break
  sleep 0.1
done
echo "vballs in the browser: $url"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && command -v xdg-open >/dev/null; then
  xdg-open "$url" >/dev/null 2>&1 || true
fi
echo "Ctrl+C stops the server."
wait "$server"
