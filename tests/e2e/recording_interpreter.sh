#!/bin/sh
# A stand-in for the command interpreter in the end-to-end tests. Started as
# "recording_interpreter.sh /C 'command line'", it appends one line to
# $VBALLS_E2E_LOG: the argument count, each argument and the working
# directory, separated by tabs. Then it does the command's work on the files
# itself, as a DOS interpreter would: rename (never over an existing name),
# erase, attrib +r/-r on a wildcard, and loadhigh, which stands for the game:
# it copies the directory as it finds it to $VBALLS_E2E_SNAPSHOT (modes in
# its file "modes"), then writes a param.dat and appends to user.txt of its
# own, as a game may, so that the restore has something to undo.
#
# Switches, from the environment the launcher hands on:
#   VBALLS_E2E_CHATTY=1  every command writes two lines
#   VBALLS_E2E_ROW25=1   every command leaves the cursor on row 25
#   VBALLS_E2E_GAME_WAITS=1  the game waits for a line typed at the terminal

log="${VBALLS_E2E_LOG:-/dev/null}"
{
  printf '%s' "$#"
  for argument in "$@"; do printf '\t%s' "$argument"; done
  printf '\t%s\n' "$(pwd -P)"
} >>"$log"

lower() { printf '%s' "$1" | tr 'A-Z' 'a-z'; }

# The file in the working directory whose name matches $1 in any letter case.
dos_name() {
  wanted=$(lower "$1")
  for candidate in *; do
    if [ -e "$candidate" ] && [ "$(lower "$candidate")" = "$wanted" ]; then
      printf '%s' "$candidate"
      return 0
    fi
  done
  printf '%s' "$1"
  return 1
}

is_read_only() { [ -z "$(find "$1" -maxdepth 0 -perm /222)" ]; }

[ "$1" = "/C" ] || [ "$1" = "/c" ] || exit 1
# The words of the command line, with no wildcard expanded here.
set -f
# shellcheck disable=SC2086
set -- $2
set +f
verb=$(lower "$1")

if [ "${VBALLS_E2E_CHATTY:-}" = 1 ]; then
  printf '[%s] first line\n[%s] second line\n' "$*" "$*"
fi

case "$verb" in
  rename)
    source=$(dos_name "$2")
    if ! [ -e "$source" ] || dos_name "$3" >/dev/null; then
      echo "Duplicate file name or file not found"
    else
      mv -- "$source" "$3"
    fi
    ;;
  erase)
    target=$(dos_name "$2")
    if ! [ -e "$target" ]; then
      echo "File not found"
    elif is_read_only "$target"; then
      echo "Access denied"
    else
      rm -f -- "$target"
    fi
    ;;
  attrib)
    pattern=$(lower "$3")
    for candidate in *; do
      # shellcheck disable=SC2254
      case "$(lower "$candidate")" in
        $pattern)
          if [ "$2" = "+r" ]; then chmod a-w -- "$candidate"; else chmod u+w -- "$candidate"; fi
          ;;
      esac
    done
    ;;
  loadhigh)
    if [ -n "${VBALLS_E2E_SNAPSHOT:-}" ]; then
      mkdir -p "$VBALLS_E2E_SNAPSHOT"
      for file in *; do
        [ -f "$file" ] || continue
        cp -- "$file" "$VBALLS_E2E_SNAPSHOT/$file"
        printf '%s %s\n' "$(stat -c %a -- "$file")" "$file" >>"$VBALLS_E2E_SNAPSHOT/modes"
      done
    fi
    if [ "${VBALLS_E2E_GAME_WAITS:-}" = 1 ]; then
      printf 'The game waits for a line: '
      read -r _ || true
    fi
    settings=$(dos_name user.txt)
    if ! is_read_only "$settings"; then printf 'LEFT BY THE GAME\r\n' >>"$settings"; fi
    parameters=$(dos_name param.dat)
    printf 'PARAMETERS LEFT BY THE GAME\r\n' >"$parameters"
    ;;
  *)
    echo "Bad command or file name"
    ;;
esac

if [ "${VBALLS_E2E_ROW25:-}" = 1 ]; then
  printf '\033[25;1Hrow 25: %s' "$*"
fi
exit 0
