#!/usr/bin/env bash
# Runs a command inside a desktop session of its own, started for it and ended
# after it:  in-session.sh KIND command...
#   xvfb         an X server (Xvfb) without a window manager
#   weston       Weston's headless back-end, the command a Wayland client
#   weston-x     the same, the command an X client through XWayland
#   sway         sway headless with two outputs, the command a Wayland client
#   sway-x       the same, the command an X client through XWayland
# The command learns the session from SESSION_KIND, SESSION_DIR (a scratch
# folder: the compositor's log, its screenshots) and the usual display
# variables. A session this machine cannot start ends with code 77, which the
# tests count as skipped, and says why.
set -euo pipefail
kind=$1
shift

skip() {
  echo "in-session: $kind skipped: $*" >&2
  exit 77
}

SESSION_DIR=$(mktemp -d)
export SESSION_DIR SESSION_KIND=$kind
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$SESSION_DIR"
}
trap cleanup EXIT

# Waits up to ten seconds for a file (a socket) to appear.
await() {
  for _ in $(seq 100); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

free_display() {
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo "$n"
}

# Compositors want a runtime folder of their user's own.
runtime=$SESSION_DIR/runtime
mkdir -m 700 "$runtime"
unset WAYLAND_DISPLAY DISPLAY WAYLAND_SOCKET SWAYSOCK

case $kind in
xvfb)
  command -v Xvfb >/dev/null || skip "Xvfb is not installed"
  n=$(free_display)
  # A white root, so that a black box around a shaped window would show.
  Xvfb ":$n" -wr -screen 0 1920x1080x24 -nolisten tcp >"$SESSION_DIR/compositor.log" 2>&1 &
  pids+=($!)
  await "/tmp/.X11-unix/X$n" || skip "Xvfb did not start"
  export DISPLAY=:$n QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$runtime
  ;;
weston | weston-x)
  command -v weston >/dev/null || skip "weston is not installed"
  cat >"$SESSION_DIR/weston.ini" <<INI
[core]
idle-time=0
[shell]
background-color=0xff204060
panel-position=none
locking=false
INI
  extra=()
  if [ "$kind" = weston-x ]; then
    command -v Xwayland >/dev/null || skip "Xwayland is not installed"
    extra+=(--xwayland)
  fi
  # --debug lets a client take screenshots; the screenshooter reads pixels
  # from the pixman renderer.
  XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --use-pixman --debug \
    --width=1920 --height=1080 --config="$SESSION_DIR/weston.ini" --socket=wayland-session \
    "${extra[@]}" >"$SESSION_DIR/compositor.log" 2>&1 &
  pids+=($!)
  await "$runtime/wayland-session" || skip "weston did not start: $(tail -3 "$SESSION_DIR/compositor.log")"
  export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-session
  if [ "$kind" = weston-x ]; then
    # XWayland starts on the first X client; find the display weston took.
    for _ in $(seq 100); do
      display=$(grep -o 'xserver listening on display :[0-9]*' "$SESSION_DIR/compositor.log" | grep -o ':[0-9]*' || true)
      [ -n "$display" ] && break
      sleep 0.1
    done
    [ -n "$display" ] || skip "weston started no XWayland"
    export DISPLAY=$display QT_QPA_PLATFORM=xcb
  else
    export QT_QPA_PLATFORM=wayland
  fi
  ;;
sway | sway-x)
  command -v sway >/dev/null || skip "sway is not installed"
  # sway refuses to run as root: it runs as a user without rights, in a
  # runtime folder it owns; root may still use its sockets.
  user=()
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody: "$runtime" "$SESSION_DIR"
    user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
  fi
  cat >"$SESSION_DIR/sway.config" <<CONF
output HEADLESS-1 resolution 1920x1080 position 0 0 bg #204060 solid_color
output HEADLESS-2 resolution 1280x1024 position 1920 0 bg #204060 solid_color
default_border none
default_floating_border none
focus_on_window_activation focus
CONF
  if [ "$kind" = sway-x ]; then
    command -v Xwayland >/dev/null || skip "Xwayland is not installed"
    # sway names XWayland's display only in the environment of its children.
    # XWayland lets only its own user in; root is let in too.
    printf 'xwayland enable\nexec xhost +si:localuser:root && echo "$DISPLAY" >%s/display\n' "$SESSION_DIR" >>"$SESSION_DIR/sway.config"
  else
    echo "xwayland disable" >>"$SESSION_DIR/sway.config"
  fi
  "${user[@]}" env HOME="$SESSION_DIR" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 PATH="$PATH" \
    sway -d -c "$SESSION_DIR/sway.config" >"$SESSION_DIR/compositor.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    sock=$(ls "$runtime"/sway-ipc.*.sock 2>/dev/null | head -1 || true)
    [ -n "$sock" ] && [ -e "$runtime/wayland-1" ] && break
    sleep 0.1
  done
  [ -n "${sock:-}" ] || skip "sway did not start: $(grep -m3 -i error "$SESSION_DIR/compositor.log" || true)"
  # The program keeps a runtime folder of its own user, and finds the
  # compositor by the socket's full path.
  mkdir -m 700 "$SESSION_DIR/client-runtime"
  export XDG_RUNTIME_DIR=$SESSION_DIR/client-runtime WAYLAND_DISPLAY=$runtime/wayland-1 SWAYSOCK=$sock
  if [ "$kind" = sway-x ]; then
    for _ in $(seq 100); do
      display=$(cat "$SESSION_DIR/display" 2>/dev/null || true)
      [ -n "$display" ] && break
      sleep 0.1
    done
    [ -n "$display" ] || skip "sway started no XWayland: $(grep -i -m5 xwayland "$SESSION_DIR/compositor.log" || true)"
    export DISPLAY=$display QT_QPA_PLATFORM=xcb
  else
    export QT_QPA_PLATFORM=wayland
  fi
  ;;
*)
  echo "in-session: unknown session $kind" >&2
  exit 2
  ;;
esac

# Leaks are told apart by the library that made them; the Wayland and X
# libraries are built without frame pointers, so their stacks need the slow
# unwinder.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0
fi

set +e
"$@"
code=$?
exit $code
