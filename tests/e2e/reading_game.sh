#!/bin/sh
# A stand-in for the game in the tests of typed-ahead keys, installed as the
# game directory's vortano.exe (a native program, which vballs-shell's
# LOADHIGH runs directly). It reads the terminal raw, as a DOS game reads
# the keyboard, takes every key waiting there without waiting for more, and
# appends them to $VBALLS_E2E_GAME_KEYS. Then it leaves a param.dat of its
# own, as a game may.
saved=$(stty -g)
stty -icanon -echo min 0 time 0
cat >>"${VBALLS_E2E_GAME_KEYS:-/dev/null}"
stty "$saved"
printf 'PARAMETERS LEFT BY THE GAME\r\n' >param.dat
