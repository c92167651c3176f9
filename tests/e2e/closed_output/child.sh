#!/bin/sh
# Started by the game of closed_output.sh: notes the signals that it starts with ignored.
sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status >"$HOME/$1"
