#!/usr/bin/env bash
# The desktop Kelvo's gui and e2e tests run on:
#   - a real X server (Xorg with the dummy video driver) with two RandR outputs of
#     different sizes: 1920x1080 primary at 0,0 and 1280x1024 to its right at 1920,0;
#     where Xorg cannot start, one 1920x1080 Xvfb screen instead;
#   - a window manager, as on users' desktops: openbox, or xfwm4 with its compositor off
#     (KELVO_TEST_DESKTOP_WM=openbox|xfwm4|none; --bare is none: the bare server that
#     kiosk sessions have);
#   - trayer as tray host;
#   - a private D-Bus session bus that activates nothing by itself;
#   - gnome-keyring's Secret Service on that bus, with an unlocked login collection.
# The daemons get a home, data and runtime folder of their own under the state folder,
# so nothing here ever touches the real user's files or keyring.
#
# By hand:
#   eval "$(tests/support/test_desktop.sh start)"   # start; prints the exports to use it
#   tests/support/test_desktop.sh stop              # stop the one named by $KELVO_TEST_DESKTOP_DIR
#   tests/support/test_desktop.sh start --xvfb      # one-screen Xvfb desktop
#   tests/support/test_desktop.sh start --bare      # no window manager
#   tests/support/test_desktop.sh stop DIR          # stop the one whose state folder is DIR
#
# From another script (the processes stay children of that script and are reaped):
#   source tests/support/test_desktop.sh
#   kelvo_desktop_start [--xvfb] [--bare] [STATE_DIR]   # exports DISPLAY, DBUS_SESSION_BUS_ADDRESS, ...
#   kelvo_desktop_stop
#
# Exports: DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS, QT_QPA_PLATFORM=xcb,
# XDG_SESSION_TYPE=x11, KELVO_TEST_DESKTOP_SCREENS (2, or 1 on Xvfb),
# KELVO_TEST_DESKTOP_WM (the window manager's name, or none) and
# KELVO_TEST_DESKTOP_DIR (the state folder: logs, pids, the Xorg configuration).

# Seconds each piece gets to come up.
KELVO_DESKTOP_WAIT=${KELVO_DESKTOP_WAIT:-20}

kelvo_desktop__log() { echo "test desktop: $*" >&2; }

# kelvo_desktop__wait_for SECONDS PID COMMAND...
# Polls COMMAND until it succeeds; fails when PID has died or time runs out.
kelvo_desktop__wait_for() {
  local seconds=$1 pid=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  while ! "$@" >/dev/null 2>&1; do
    if [ -n "$pid" ] && ! kelvo_desktop__alive "$pid"; then
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      return 1
    fi
    sleep 0.05
  done
}

# Alive and not a zombie (an orphan's zombie lingers where init does not reap).
kelvo_desktop__alive() {
  local state
  [ -r "/proc/$1/stat" ] || return 1
  state=$(sed -E 's/^[0-9]+ \(.*\) ([A-Za-z]).*/\1/' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "$state" != Z ] && [ "$state" != X ]
}

kelvo_desktop__free_display() {
  local n
  for n in $(seq 42 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

kelvo_desktop__write_xorg_conf() {
  cat >"$1" <<'EOF'
# Two dummy outputs share one frame buffer; xrandr gives them their modes and places.
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "AllowEmptyInput" "true"
  Option "DontVTSwitch" "true"
  Option "BlankTime" "0"
  Option "StandbyTime" "0"
  Option "SuspendTime" "0"
  Option "OffTime" "0"
EndSection

Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection

Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection

Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1080
  EndSubSection
EndSection

Section "ServerLayout"
  Identifier "layout"
  Screen "screen"
EndSection
EOF
}

kelvo_desktop__new_cookie() {
  local display=$1
  rm -f "$XAUTHORITY"
  : >"$XAUTHORITY"
  chmod 600 "$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add ":$display" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
}

kelvo_desktop__x_answers() { xdpyinfo -display "$DISPLAY"; }

# kelvo_desktop__start_server xorg|xvfb: starts the X server on a free display.
kelvo_desktop__start_server() {
  local kind=$1 dir=$KELVO_TEST_DESKTOP_DIR display pid
  for _ in 1 2 3 4 5; do
    display=$(kelvo_desktop__free_display) || {
      kelvo_desktop__log "no free display number"
      return 1
    }
    export DISPLAY=":$display"
    kelvo_desktop__new_cookie "$display"
    if [ "$kind" = xorg ]; then
      mkdir -p "$dir/xorg.conf.d"
      kelvo_desktop__write_xorg_conf "$dir/xorg.conf"
      Xorg "$DISPLAY" -config "$dir/xorg.conf" -configdir "$dir/xorg.conf.d" \
        -logfile "$dir/xorg.log" -auth "$XAUTHORITY" \
        -noreset -nolisten tcp -novtswitch -sharevts \
        </dev/null >"$dir/xorg.out" 2>&1 &
    else
      Xvfb "$DISPLAY" -screen 0 1920x1080x24 -dpi 96 -auth "$XAUTHORITY" \
        -noreset -nolisten tcp +extension RANDR \
        </dev/null >"$dir/xvfb.out" 2>&1 &
    fi
    pid=$!
    echo "$pid" >"$dir/x.pid"
    if kelvo_desktop__wait_for "$KELVO_DESKTOP_WAIT" "$pid" kelvo_desktop__x_answers; then
      return 0
    fi
    kelvo_desktop__stop_pid "$pid"
    rm -f "$dir/x.pid"
    # Someone else may have taken the display number between the check and the start.
    if grep -q "already active" "$dir/$kind.out" 2>/dev/null; then
      continue
    fi
    return 1
  done
  return 1
}

# Modelines for the two sizes when the server does not know them yet (what `cvt W H 60` gives).
kelvo_desktop__modeline() {
  if command -v cvt >/dev/null 2>&1; then
    cvt "$1" "$2" 60 | sed -n 's/^Modeline //p' | tr -d '"'
    return
  fi
  case "$1x$2" in
    1920x1080) echo "1920x1080_60.00 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync" ;;
    1280x1024) echo "1280x1024_60.00 109.00 1280 1368 1496 1712 1024 1027 1034 1063 -hsync +vsync" ;;
  esac
}

# kelvo_desktop__mode_for OUTPUT W H: prints the name of a mode of that size on OUTPUT,
# adding one to the output (and the server) when needed.
kelvo_desktop__mode_for() {
  local output=$1 size="$2x$3" listing modeline name
  listing=$(xrandr --query)
  # Modes already on the output.
  if echo "$listing" | awk -v o="$output" -v s="$size" '
      $1 == o { on = 1; next } /^[^ ]/ { on = 0 } on && $1 == s { found = 1 } END { exit !found }'; then
    echo "$size"
    return 0
  fi
  # A mode of that name known to the server: attach it.
  if xrandr --addmode "$output" "$size" 2>/dev/null; then
    echo "$size"
    return 0
  fi
  modeline=$(kelvo_desktop__modeline "$2" "$3")
  [ -n "$modeline" ] || return 1
  name=${modeline%% *}
  # shellcheck disable=SC2086 # the modeline is a list of words
  xrandr --newmode $modeline 2>/dev/null || true
  xrandr --addmode "$output" "$name" || return 1
  echo "$name"
}

# (Output is matched in the shell, not by `grep -q` in a pipe, which can fail under pipefail.)
kelvo_desktop__two_monitors() {
  local monitors
  monitors=$(xrandr --listmonitors) || return 1
  [[ $monitors =~ Monitors:\ 2($'\n'|$) ]] &&
    [[ $monitors =~ \ 1920/[0-9]+x1080/[0-9]+\+0\+0\  ]] &&
    [[ $monitors =~ \ 1280/[0-9]+x1024/[0-9]+\+1920\+0\  ]]
}

# Lays out the first two RandR outputs: 1920x1080 primary at 0,0, 1280x1024 at 1920,0.
kelvo_desktop__lay_out_screens() {
  local outputs first second mode1 mode2
  mapfile -t outputs < <(xrandr --query | awk '$2 == "connected" || $2 == "disconnected" { print $1 }')
  if [ "${#outputs[@]}" -lt 2 ]; then
    kelvo_desktop__log "the X server has fewer than two RandR outputs: ${outputs[*]}"
    return 1
  fi
  first=${outputs[0]}
  second=${outputs[1]}
  mode1=$(kelvo_desktop__mode_for "$first" 1920 1080) || return 1
  mode2=$(kelvo_desktop__mode_for "$second" 1280 1024) || return 1
  xrandr --output "$first" --mode "$mode1" --pos 0x0 --primary \
    --output "$second" --mode "$mode2" --pos 1920x0 || return 1
  kelvo_desktop__wait_for 5 "" kelvo_desktop__two_monitors || {
    kelvo_desktop__log "the screens did not come up as asked:"
    xrandr --listmonitors >&2 || true
    return 1
  }
  kelvo_desktop__log "screens $first 1920x1080+0+0 (primary) and $second 1280x1024+1920+0 on $DISPLAY"
}

# Environment of the daemons: their own home, so nothing reaches the real user's files.
# Used as `env "${kelvo_desktop_env[@]}" program &` so that $! is the program itself.
kelvo_desktop__set_daemon_env() {
  local dir=$KELVO_TEST_DESKTOP_DIR
  kelvo_desktop_env=(
    HOME="$dir/home"
    XDG_CONFIG_HOME="$dir/home/.config"
    XDG_DATA_HOME="$dir/home/.local/share"
    XDG_CACHE_HOME="$dir/home/.cache"
    XDG_RUNTIME_DIR="$dir/runtime"
    NO_AT_BRIDGE=1
    GSETTINGS_BACKEND=memory
  )
}

kelvo_desktop__bus_answers() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames
}

kelvo_desktop__start_bus() {
  local dir=$KELVO_TEST_DESKTOP_DIR pid listen
  mkdir -p "$dir/dbus-services"
  listen="unix:path=$dir/runtime/bus"
  # Socket paths are limited to about 100 bytes.
  if [ "${#dir}" -gt 90 ]; then listen="unix:tmpdir=/tmp"; fi
  # Only our own (empty) service folder: the bus starts no desktop services by itself,
  # so nothing it would start outlives the desktop.
  cat >"$dir/session-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>$listen</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$dir/dbus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  : >"$dir/bus.address"
  kelvo_desktop__set_daemon_env
  env "${kelvo_desktop_env[@]}" dbus-daemon --config-file="$dir/session-bus.conf" --nofork --nopidfile \
    --print-address=3 3>"$dir/bus.address" </dev/null >"$dir/dbus.log" 2>&1 &
  pid=$!
  echo "$pid" >"$dir/dbus.pid"
  kelvo_desktop__wait_for "$KELVO_DESKTOP_WAIT" "$pid" test -s "$dir/bus.address" || {
    kelvo_desktop__log "the D-Bus session bus did not start:"
    cat "$dir/dbus.log" >&2
    return 1
  }
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$dir/bus.address")
  export DBUS_SESSION_BUS_ADDRESS
  kelvo_desktop__wait_for "$KELVO_DESKTOP_WAIT" "$pid" kelvo_desktop__bus_answers
}

kelvo_desktop__keyring_ready() {
  local reply
  reply=$(dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.ReadAlias string:default) || return 1
  [[ $reply == *'"/org/freedesktop/secrets/collection/login"'* ]]
}

kelvo_desktop__start_keyring() {
  local dir=$KELVO_TEST_DESKTOP_DIR pid
  mkdir -p "$dir/home/.local/share/keyrings"
  # gnome-keyring creates and unlocks the login collection with the password it reads on
  # standard input; an empty one creates nothing, so this throwaway keyring gets a fixed one.
  printf 'kelvo' >"$dir/keyring.password"
  kelvo_desktop__set_daemon_env
  env "${kelvo_desktop_env[@]}" gnome-keyring-daemon --foreground --unlock \
    --components=secrets --control-directory="$dir/runtime/keyring" \
    <"$dir/keyring.password" >"$dir/keyring.out" 2>"$dir/keyring.log" &
  pid=$!
  echo "$pid" >"$dir/keyring.pid"
  kelvo_desktop__wait_for "$KELVO_DESKTOP_WAIT" "$pid" kelvo_desktop__keyring_ready || {
    kelvo_desktop__log "gnome-keyring did not offer an unlocked login collection:"
    cat "$dir/keyring.log" >&2
    return 1
  }
}

# The window manager has taken the screen: the root names its check window,
# and that window names the manager (EWMH's _NET_SUPPORTING_WM_CHECK).
kelvo_desktop__wm_up() {
  local root check
  root=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK) || return 1
  [[ $root =~ window\ id\ #\ (0x[0-9a-fA-F]+) ]] || return 1
  check=$(xprop -id "${BASH_REMATCH[1]}" -notype _NET_WM_NAME) || return 1
  [[ $check == *'= "'* ]]
}

# kelvo_desktop__start_wm openbox|xfwm4
kelvo_desktop__start_wm() {
  local wm=$1 dir=$KELVO_TEST_DESKTOP_DIR pid
  kelvo_desktop__set_daemon_env
  case "$wm" in
    # The packaged configuration, as a user who never changed it has.
    openbox) env "${kelvo_desktop_env[@]}" openbox --sm-disable </dev/null >"$dir/wm.log" 2>&1 & ;;
    # Its settings daemon is not on this bus: xfwm4 runs with its defaults.
    xfwm4) env "${kelvo_desktop_env[@]}" xfwm4 --compositor=off </dev/null >"$dir/wm.log" 2>&1 & ;;
    *)
      kelvo_desktop__log "unknown window manager \"$wm\" (openbox, xfwm4 or none)"
      return 1
      ;;
  esac
  pid=$!
  echo "$pid" >"$dir/wm.pid"
  echo "$wm" >"$dir/wm.name"
  kelvo_desktop__wait_for "$KELVO_DESKTOP_WAIT" "$pid" kelvo_desktop__wm_up || {
    kelvo_desktop__log "$wm did not take the screen:"
    cat "$dir/wm.log" >&2
    return 1
  }
}

kelvo_desktop__tray_up() {
  # trayer maps its panel once its tray has taken the system tray selection.
  local tree
  tree=$(xwininfo -root -tree) || return 1
  [[ $tree == *'("panel" "trayer")'* ]]
}

kelvo_desktop__start_trayer() {
  local dir=$KELVO_TEST_DESKTOP_DIR pid
  kelvo_desktop__set_daemon_env
  env "${kelvo_desktop_env[@]}" trayer --edge top --align right --widthtype request --height 24 \
    --transparent false --SetDockType true --SetPartialStrut true --monitor primary \
    </dev/null >"$dir/trayer.log" 2>&1 &
  pid=$!
  echo "$pid" >"$dir/trayer.pid"
  kelvo_desktop__wait_for "$KELVO_DESKTOP_WAIT" "$pid" kelvo_desktop__tray_up || {
    kelvo_desktop__log "trayer did not come up:"
    cat "$dir/trayer.log" >&2
    return 1
  }
}

# kelvo_desktop__stop_pid PID [EXPECTED_NAME]
# TERM, a bounded wait, then KILL. With a name, a reused pid of another program is left alone.
kelvo_desktop__stop_pid() {
  local pid=$1 name=${2:-}
  [ -n "$pid" ] || return 0
  kelvo_desktop__alive "$pid" || {
    wait "$pid" 2>/dev/null || true
    return 0
  }
  if [ -n "$name" ]; then
    local command
    command=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || command=""
    [[ $command == *"$name"* ]] || return 0
  fi
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kelvo_desktop__alive "$pid" || break
    sleep 0.05
  done
  if kelvo_desktop__alive "$pid"; then
    kill -KILL "$pid" 2>/dev/null || true
  fi
  # Reaps it when it is our child; a no-op otherwise.
  wait "$pid" 2>/dev/null || true
}

# kelvo_desktop_start [--xvfb] [--bare] [STATE_DIR]
kelvo_desktop_start() {
  local want=xorg wm=${KELVO_TEST_DESKTOP_WM:-openbox}
  while [ $# -gt 0 ]; do
    case "$1" in
      --xvfb) want=xvfb ;;
      --bare) wm=none ;;
      *) break ;;
    esac
    shift
  done
  local dir=${1:-}
  if [ -z "$dir" ]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-desktop.XXXXXX") || return 1
    : >"$dir/.remove-on-stop"
  fi
  mkdir -p "$dir" "$dir/home" "$dir/runtime" || return 1
  chmod 700 "$dir" "$dir/home" "$dir/runtime"
  dir=$(cd "$dir" && pwd)
  export KELVO_TEST_DESKTOP_DIR=$dir
  export XAUTHORITY="$dir/Xauthority"
  export QT_QPA_PLATFORM=xcb
  export XDG_SESSION_TYPE=x11
  unset WAYLAND_DISPLAY

  local screens=1
  if [ "$want" = xorg ]; then
    if kelvo_desktop__start_server xorg && kelvo_desktop__lay_out_screens; then
      screens=2
    else
      if [ -s "$dir/xorg.out" ]; then
        grep -E '\(EE\)|Fatal|error' "$dir/xorg.out" | head -n 5 >&2 || true
      fi
      kelvo_desktop__stop_pid "$(cat "$dir/x.pid" 2>/dev/null)"
      rm -f "$dir/x.pid"
      kelvo_desktop__log "Xorg could not start: falling back to one-screen Xvfb"
      want=xvfb
    fi
  fi
  if [ "$want" = xvfb ]; then
    kelvo_desktop__start_server xvfb || {
      kelvo_desktop__log "Xvfb did not start either:"
      cat "$dir/xvfb.out" >&2 2>/dev/null || true
      kelvo_desktop_stop
      return 1
    }
    kelvo_desktop__log "one 1920x1080 screen (Xvfb) on $DISPLAY"
  fi
  export KELVO_TEST_DESKTOP_SCREENS=$screens
  export KELVO_TEST_DESKTOP_WM=$wm

  if ! kelvo_desktop__start_bus || ! kelvo_desktop__start_keyring; then
    kelvo_desktop_stop
    return 1
  fi
  # The window manager before the tray, which it then places as a dock.
  if [ "$wm" != none ] && ! kelvo_desktop__start_wm "$wm"; then
    kelvo_desktop_stop
    return 1
  fi
  if ! kelvo_desktop__start_trayer; then
    kelvo_desktop_stop
    return 1
  fi

  cat >"$dir/env.sh" <<EOF
export DISPLAY='$DISPLAY'
export XAUTHORITY='$XAUTHORITY'
export DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS'
export QT_QPA_PLATFORM=xcb
export XDG_SESSION_TYPE=x11
export KELVO_TEST_DESKTOP_SCREENS=$KELVO_TEST_DESKTOP_SCREENS
export KELVO_TEST_DESKTOP_WM=$KELVO_TEST_DESKTOP_WM
export KELVO_TEST_DESKTOP_DIR='$dir'
unset WAYLAND_DISPLAY
EOF
  kelvo_desktop__log "ready on $DISPLAY ($KELVO_TEST_DESKTOP_SCREENS screen(s), window manager: $wm), state in $dir"
}

# kelvo_desktop_stop [STATE_DIR]: stops every process the desktop started.
kelvo_desktop_stop() {
  local dir=${1:-${KELVO_TEST_DESKTOP_DIR:-}}
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
  local display=""
  if [ -s "$dir/env.sh" ]; then
    display=$(sed -n "s/^export DISPLAY=':\([0-9]*\)'$/\1/p" "$dir/env.sh")
  fi
  kelvo_desktop__stop_pid "$(cat "$dir/trayer.pid" 2>/dev/null)" trayer
  kelvo_desktop__stop_pid "$(cat "$dir/keyring.pid" 2>/dev/null)" gnome-keyring-daemon
  kelvo_desktop__stop_pid "$(cat "$dir/dbus.pid" 2>/dev/null)" dbus-daemon
  kelvo_desktop__stop_pid "$(cat "$dir/wm.pid" 2>/dev/null)" "$(cat "$dir/wm.name" 2>/dev/null)"
  kelvo_desktop__stop_pid "$(cat "$dir/x.pid" 2>/dev/null)" X
  rm -f "$dir"/{trayer,keyring,dbus,wm,x}.pid "$dir/wm.name" "$dir/env.sh"
  # A server that had to be killed leaves its lock and socket behind.
  if [ -n "$display" ] && [ -e "/tmp/.X$display-lock" ]; then
    local holder
    holder=$(tr -dc '0-9' <"/tmp/.X$display-lock" 2>/dev/null)
    if [ -z "$holder" ] || ! kelvo_desktop__alive "$holder"; then
      rm -f "/tmp/.X$display-lock" "/tmp/.X11-unix/X$display"
    fi
  fi
  if [ -e "$dir/.remove-on-stop" ]; then
    rm -rf "$dir"
  fi
}

# Called as a program rather than sourced.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  case "${1:-}" in
    start)
      shift
      kelvo_desktop_start "$@" || exit 1
      cat "$KELVO_TEST_DESKTOP_DIR/env.sh"
      ;;
    stop)
      shift
      dir=${1:-${KELVO_TEST_DESKTOP_DIR:-}}
      if [ -z "$dir" ]; then
        echo "usage: $0 stop [STATE_DIR]  (or set KELVO_TEST_DESKTOP_DIR)" >&2
        exit 2
      fi
      kelvo_desktop_stop "$dir"
      ;;
    *)
      echo "usage: $0 start [--xvfb] [--bare] [STATE_DIR] | stop [STATE_DIR]" >&2
      exit 2
      ;;
  esac
fi
