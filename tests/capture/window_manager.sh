#!/bin/sh
# Runs the given command on a private X server under a reparenting window
# manager, which unmaps a hidden window's frame only when it gets round to it,
# beside two CPU-bound loops: the test must hold on a busy machine too.
exec xvfb-run -a -s "-nolisten tcp -screen 0 1280x800x24" sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for i in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
  load=""
  for i in 1 2; do sh -c "while :; do :; done" & load="$load $!"; done
  "$@"; status=$?
  kill $load $wm
  exit $status' window_manager "$@"
