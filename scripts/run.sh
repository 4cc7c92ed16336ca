#!/usr/bin/env bash
# Installs what is missing, builds, starts the local development back end and the terminal.
#   scripts/run.sh              on the desktop, or on Qt's VNC platform when there is no display
#   scripts/run.sh --offscreen  without any display (nothing to see; for smoke runs)
source "$(dirname "$0")/common.sh"
offscreen=0
[ "${1:-}" = "--offscreen" ] && offscreen=1
"$VP_ROOT/scripts/setup.sh"
bin="$VP_ROOT/build/run/bin"

if [ -x "$bin/vantiro-devserver" ]; then
  port="${VP_DEVSERVER_PORT:-8787}"
  vp_log "starting the development back end on http://127.0.0.1:$port"
  "$bin/vantiro-devserver" --port "$port" --data "$VP_ROOT/build/run/devserver" &
  devserver=$!
  trap 'kill $devserver 2>/dev/null || true' EXIT
  export VP_DEV_SERVER="http://127.0.0.1:$port"
fi

if [ "$offscreen" = 1 ]; then
  export QT_QPA_PLATFORM=offscreen
  vp_log "running offscreen: nothing is shown"
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  vnc_port="${VP_VNC_PORT:-5900}"
  export QT_QPA_PLATFORM="vnc:size=1920x1080:port=$vnc_port"
  vp_log "no display found: starting on Qt's VNC platform"
  vp_log "connect a VNC viewer to 127.0.0.1:$vnc_port (the VNC platform has no password: keep this port off shared networks)"
fi
"$bin/VantiroPOS" "$@"
