#!/bin/sh
# A stand-in for the game in the fault campaign, installed as the game
# directory's vortano.exe (a native program, which vballs-shell's LOADHIGH
# runs directly). Like the demo game it changes the settings file in place
# (a line at its end) and writes the parameter file, in place when it is
# there, created when it is not. It touches no score file.
#
# First it copies the settings file it met to $VBALLS_FAULT_MET (an empty
# file when there was none). With $VBALLS_FAULT_GAME_HOLD naming a
# directory, it then appends "playing" to the file "held" there and waits
# until a file "go" appears, which it removes.
if [ -n "${VBALLS_FAULT_MET:-}" ]; then
  if [ -f user.txt ]; then cp -- user.txt "$VBALLS_FAULT_MET"; else : >"$VBALLS_FAULT_MET"; fi
fi
if [ -f user.txt ]; then printf 'LEFT BY THE GAME\r\n' >>user.txt; fi
printf 'PARAMETERS LEFT BY THE GAME\r\n' >param.dat
if [ -n "${VBALLS_FAULT_GAME_HOLD:-}" ]; then
  echo playing >>"$VBALLS_FAULT_GAME_HOLD/held"
  # Long enough for any test; one that never lets go fails on its own.
  waited=0
  # rm -f: "go" may be root's, and a plain rm would ask on the terminal
  # whether to remove a write-protected file, and wait for the answer.
  while ! { [ -e "$VBALLS_FAULT_GAME_HOLD/go" ] && rm -f "$VBALLS_FAULT_GAME_HOLD/go"; } &&
    [ "$waited" -lt 30000 ]; do
    sleep 0.002
    waited=$((waited + 2))
  done
fi
