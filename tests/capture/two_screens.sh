#!/bin/sh
# Runs the given command on a private X server whose desktop is two screens
# side by side (the test session's own X server has one).
exec xvfb-run -a -s "-noreset -nolisten tcp -screen 0 2560x800x24" sh -c '
  xrandr --setmonitor left 1280/338x800/270+0+0 screen >/dev/null &&
  xrandr --setmonitor right 1280/338x800/270+1280+0 none >/dev/null &&
  exec "$@"' two_screens "$@"
