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

# The configure and the build each keep their output in a log of their own,
# named when it says why the page cannot be played.
mkdir -p "$build"
configure_log="$build/play-web-configure.log"
build_log="$build/play-web-build.log"
first_configure=()
[[ -f "$build/CMakeCache.txt" ]] || first_configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
cmake -S "$top" -B "$build" "${first_configure[@]}" >"$configure_log" 2>&1 || {
  echo "cmake could not configure $build: see $configure_log." >&2
  exit 1
}
# cmake/web.cmake says on the configure's output why it leaves the site out
# (node or npm missing, VBALLS.COM not built).
if reason=$(grep -m1 "The browser edition is not built" "$configure_log"); then
  echo "${reason#-- }." >&2
  echo "cmake's configure output is in $configure_log." >&2
  exit 1
fi
cmake --build "$build" --target vballs_web >"$build_log" 2>&1 || {
  echo "The browser edition could not be built: see $build_log." >&2
  exit 1
}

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
