# Shell helpers for driving the real window under X (sourced by scripts/xvfb-session and
# scripts/screenshots). Needs xdotool and ImageMagick; DISPLAY names the server.

# The visible top-level windows of process $1 at least $2 pixels wide, one id a line.
x_windows() {
  local pid=$1 min=${2:-0} id WIDTH
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    WIDTH=-1  # a window that closed since the search has no geometry
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || true
    [ "$WIDTH" -ge "$min" ] && echo "$id"
  done
  return 0
}

# Waits up to $3 seconds (default 20) until process $1 shows a window wider than $2; prints it.
x_wait_window() {
  local pid=$1 min=$2 limit=${3:-20} id
  for _ in $(seq $((limit * 10))); do
    id=$(x_windows "$pid" "$min" | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits until process $1 shows exactly $2 visible windows (any size).
x_wait_count() {
  local pid=$1 want=$2
  for _ in $(seq 200); do
    [ "$(x_windows "$pid" 1 | wc -l)" -eq "$want" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits until window $1 is titled $2.
x_wait_title() {
  for _ in $(seq 100); do
    [ "$(xdotool getwindowname "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  echo "title is '$(xdotool getwindowname "$1")', expected '$2'" >&2
  return 1
}

# Screenshot of window $1 (its client area, without the frame) into $2.
x_shot() { import -window "$1" "$2"; }

# The number of pixels that differ between two pictures, both cropped to $3 ("WxH+X+Y")
# when given.
x_diff() {
  local a=$1 b=$2 crop=${3:-} tmp n
  tmp=$(mktemp -d)
  if [ -n "$crop" ]; then
    convert "$a" -crop "$crop" +repage "$tmp/a.png"
    convert "$b" -crop "$crop" +repage "$tmp/b.png"
  else
    cp "$a" "$tmp/a.png"
    cp "$b" "$tmp/b.png"
  fi
  n=$(compare -metric AE "$tmp/a.png" "$tmp/b.png" null: 2>&1 || true)
  rm -rf "$tmp"
  printf '%.0f\n' "$n"
}

# Shots of window $1 into $2 until its area $3 ("WxH+X+Y") is black throughout; up to ten
# seconds, as x_until.
x_until_black() {
  for _ in $(seq 50); do
    x_shot "$1" "$2"
    [ "$(convert "$2" -crop "$3" +repage -format '%[fx:maxima]' info:)" = 0 ] && return 0
    sleep 0.2
  done
  return 1
}

# Shots of window $1 into $3 until its area $4 differs from picture $2 (x_until_changed) or
# equals it (x_until_same); up to ten seconds, so that a slow build (sanitizers) has time.
x_until_changed() { x_until -gt "$@"; }
x_until_same() { x_until -eq "$@"; }
# x_until TEST WINDOW PICTURE SHOT AREA: until the count of differing pixels passes
# `[ COUNT TEST 0 ]`.
x_until() {
  local test=$1
  shift
  for _ in $(seq 50); do
    x_shot "$1" "$3"
    [ "$(x_diff "$2" "$3" "$4")" "$test" 0 ] && return 0
    sleep 0.2
  done
  return 1
}

# Waits until process $1 shows a visible window other than those given after it; prints it.
x_wait_other() {
  local pid=$1 id
  shift
  for _ in $(seq 200); do
    for id in $(x_windows "$pid" 1); do
      case " $* " in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
    done
    sleep 0.1
  done
  return 1
}

# The file dialog of process $1 (its one window other than the main window $2), once it shows.
x_file_dialog() {
  x_wait_count "$1" 2 || return 1
  x_windows "$1" 1 | grep -vx "$2" | head -1
}

# Types name $3 into the file dialog $2 of process $1 and accepts it. The name of a file that
# is there opens the completer's list of names, and a Return while that list shows goes to it,
# so Return is pressed again until the dialog has closed.
x_accept_name() {
  local pid=$1 dialog=$2 name=$3
  xdotool key ctrl+a
  xdotool type --delay 30 "$name"
  for _ in 1 2 3; do
    xdotool key Return
    for _ in $(seq 30); do
      x_windows "$pid" 1 | grep -qx "$dialog" || return 0
      sleep 0.1
    done
  done
  return 1
}
