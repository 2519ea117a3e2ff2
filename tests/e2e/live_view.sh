# Sourced by the bbui scenarios: leaving the live view for the main menu.
# The live view shows the moving video, so the screen never settles: it is
# told by its recorder, and left by a tap on the picture (its controls come)
# and one on its menu button. Needs ctl, fail, root, build, theme and log.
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
