#!/bin/sh
# Runs the given command on a private X server whose screen has odd sides.
exec xvfb-run -a -s "-nolisten tcp -screen 0 1279x719x24" "$@"
