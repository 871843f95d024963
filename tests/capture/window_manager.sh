#!/bin/sh
# Runs the given command on a private X server under a reparenting window
# manager, which unmaps a hidden window's frame only when it gets round to it.
# QUIBBET_TEST_CPU_LOAD=N runs N CPU-bound loops beside it, to show the test
# holds on a busy machine (off by default: in the parallel suite the load
# would fall on the neighbouring tests too), e.g.
#   QUIBBET_TEST_CPU_LOAD=2 ctest -R tst_capture_x11_window_manager --repeat until-fail:20
exec xvfb-run -a -s "-nolisten tcp -screen 0 1280x800x24" sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for i in $(seq 600); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
  load=""
  for i in $(seq "${QUIBBET_TEST_CPU_LOAD:-0}"); do sh -c "while :; do :; done" & load="$load $!"; done
  "$@"; status=$?
  kill $load $wm
  exit $status' window_manager "$@"
