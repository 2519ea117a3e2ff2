# Sourced by the bbui scenarios: what they share to watch the LCD, wait for
# the board and tap the theme's places, and how they leave the recording live
# view for the main menu. Needs ctl, fail, root, build, theme and log.

# The screen below the status bar: rows 26-319 of the LCD as one checksum.
shot=0
body() {
  shot=$((shot + 1))
  ctl screenshot lcd "$root/shot$shot.png" > /dev/null || return 1
  ffmpeg -loglevel error -i "$root/shot$shot.png" -vf crop=480:294:0:26 -f rawvideo -pix_fmt rgb24 - | md5sum | cut -d' ' -f1
  rm -f "$root/shot$shot.png"
}
# Waits (at most 60 s) until the screen is still, then prints it; a screen
# that differs from every argument is waited for as well.
settle() {
  local last="" now other until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    now=$(body) || now=""
    if [ -n "$now" ] && [ "$now" = "$last" ]; then
      for other in "$@"; do [ "$now" = "$other" ] && now=""; done
      [ -n "$now" ] && { echo "$now"; return 0; }
    fi
    last=$now
    sleep 0.3
  done
  return 1
}
# Waits (at most 60 s) until the screen shows BODY (a body's checksum): a
# loaded machine may show a pressed button or half a redraw for a while.
settle_on() {  # BODY
  local until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    [ "$(body)" = "$1" ] && return 0
    sleep 0.3
  done
  return 1
}
# Waits (at most SECONDS, default 60) for the board's state KEY to match.
wait_state() {  # KEY PATTERN [SECONDS]
  local until=$((SECONDS + ${3:-60}))
  while [ "$SECONDS" -lt "$until" ]; do
    ctl state 2>/dev/null | grep -qE "^$1 $2" && return 0
    sleep 0.3
  done
  return 1
}
tap_item() {  # SECTION NAME DY: taps the centre of a theme rectangle
  local where
  where=$(ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_theme_rect" "$theme" "$1" "$2") || fail "the theme has no $1 $2"
  set -- $where "$3"
  ctl tap "$2" $(($3 + $4)) > /dev/null || fail "tap on $1 refused"
}
# The live view shows the moving video, so the screen never settles: it is
# told by its recorder, and left by a tap on the picture (its controls come)
# and one on its menu button.
live_recorder_runs() { ctl state 2>/dev/null | grep -qE "^programs .*zvdvr"; }
live_wait() {  # COMMAND...: waits (at most 30 s) until it succeeds
  for _ in $(seq 1 100); do
    "$@" && return 0
    sleep 0.3
  done
  return 1
}
live_recorder_gone() { ! live_recorder_runs; }
live_navy() {  # X Y: the LCD shows the navy of the theme's buttons there
  local p r g b
  ctl screenshot lcd "$root/pixel.png" > /dev/null || return 1
  p=$(ffmpeg -loglevel error -i "$root/pixel.png" -vf "crop=1:1:$1:$2" -f rawvideo -pix_fmt rgb24 - | xxd -p)
  r=$((16#${p:0:2})) g=$((16#${p:2:2})) b=$((16#${p:4:2}))
  [ "$r" -lt 64 ] && [ "$g" -lt 80 ] && [ "$b" -ge 48 ] && [ "$b" -gt $((r + 32)) ]
}
leave_live() {
  live_wait live_recorder_runs || fail "the live view did not start the recorder"
  live_wait grep -q "openSession: continuous file" "$log" || fail "the live view does not record"
  local where
  where=$(ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_theme_rect" "$theme" button DVRMenu) || fail "no DVRMenu"
  set -- $where
  # A pixel of the button's navy face, clear of its icon and label.
  local x=$(($2 + 38)) y=$(($3 - 16))
  for _ in $(seq 1 20); do
    ctl tap 300 250 > /dev/null
    live_wait live_navy "$x" "$y" || continue
    ctl tap "$2" "$3" > /dev/null
    live_wait live_recorder_gone && return 0
  done
  fail "the live view's menu button did nothing"
}
