#!/usr/bin/env bash
# A recording found and watched on the screen, as a driver does after an
# incident. First the stand-alone recorder drives for half a minute in the
# simulator; then bbui starts on the same card and, from the menu, four
# taps (recordings, normal, the recording's folder, the newest file) start
# the player program. The picture in the video plane is checked against the
# file's own frames (front camera, then the rear one after the channel
# button), the player is paused and the magnifier fed through the shared
# block 0xB000, next goes on to a copy of the recording cut as a power cut
# leaves it, whose end (the last row) returns to the list; an empty file and
# a text renamed ".avi" bring the player's notice and the list back; then,
# played again, the card is pulled: the menu comes back and the player
# program is gone and reaped; the card put back, the lists are as before.
# Taps go to the theme's rectangles, the list's rows by the theme's row
# height, and the player's buttons where ui_player.cpp places them.
# Screenshots of each step are kept in BUILD_DIR/tests/e2e/recordings/.
# usage: run_bbui_recordings.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 src=$2
root=$(mktemp -d /tmp/zve2e.XXXXXX)
log=$root.log
shots=$build/tests/e2e/recordings
sim=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$root" "$log"
}
trap cleanup EXIT
fail() {
  tail -n 80 "$log"
  # What the screen showed when it failed, kept with the other pictures.
  ctl screenshot lcd "$shots/failed.png" > /dev/null 2>&1 && echo "e2e: the screen: $shots/failed.png"
  echo "e2e: $*"
  exit 1
}
ctl() { "$build/sim/boardctl" --root "$root" "$@"; }
. "$(dirname "$0")/bbui_screen.sh"
mkdir -p "$shots"
rm -f "$shots"/*.png

# ---- Half a minute of recording by the stand-alone recorder.
"$build/sim/boardsim" --root "$root" --headless /usr/bin/zvdvr -cfg /usr/dvr_fhdvga2ch_lcd_standalone.cfg \
  > "$log" 2>&1 &
sim=$!
wait_state card.mounted 1 || fail "the card was not mounted"
wait_state led.0 on 180 || fail "the recorder did not start recording"
sleep 30  # the length of the drive, not a wait for anything
kill -TERM "$sim"
wait "$sim" || true
sim=
card=$root/.sim/card
newest=$(find "$card/NORMAL" -name '*_I2.avi' | LC_ALL=C sort | tail -1)
[ -n "$newest" ] || fail "nothing was recorded"
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$newest")
awk -v s="$length" 'BEGIN { exit !(s >= 15) }' || fail "the recording is $length s long"
echo "e2e: recorded $(basename "$newest"), $length s"

# Beside it, files a card may hold that cannot be played: an empty one, a
# text renamed ".avi", and a copy of the recording cut at 60 % as a power
# cut leaves it (no index), named to come after the recording.
folder_path=$(dirname "$newest")
: > "$folder_path/0_empty.avi"
echo "not a recording" > "$folder_path/1_text.avi"
head -c $(($(stat -c %s "$newest") * 6 / 10)) "$newest" > "$folder_path/zz_cut.avi"

# ---- bbui on the same card.
ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_bbui_prep" 1 || fail "cannot prepare the board"
theme=/usr/res/theme_eng.xml
"$build/sim/boardsim" --root "$root" --headless >> "$log" 2>&1 &
sim=$!

snap() {  # FILE: the LCD as a PNG
  ctl screenshot lcd "$1" > /dev/null
}
theme_value() {  # KIND NAME ATTRIBUTE
  grep -o "<$1 name=\"$2\"[^>]*" "$root$theme" | grep -o "$3=\"[0-9]*\"" | grep -o '[0-9]*'
}
tap_row() {  # ROW: the list's row, counted from the top of its page
  local top step margin
  top=$(theme_value rect ListBox y) step=$(theme_value size ScrollStep value)
  margin=$(theme_value listbox DefaultListBox marginTop)
  ctl tap 100 $((26 + top + margin + step * $1 + step / 2)) > /dev/null || fail "tap on row $1 refused"
}
# The player's buttons have fixed places in the screen's code.
player_button() {  # PICTURE: the button showing /usr/res/images/PICTURE.bmp
  local x y w h
  read -r x y w h < <(grep -o "{[0-9]*, [0-9]*, [0-9]*, [0-9]*, \"/usr/res/images/$1.bmp\"" \
    "$src/ui/screens/ui_player.cpp" | tr -d '{,' | cut -d' ' -f1-4)
  [ -n "$h" ] || fail "ui_player.cpp places no button $1"
  echo "$((x + w / 2)) $((y + h / 2))"
}
pixel565() {  # PNG X Y: the pixel as RGB565 fields "r g b"
  local hex
  hex=$(ffmpeg -loglevel error -i "$1" -vf "crop=1:1:$2:$3" -f rawvideo -pix_fmt rgb24 - | od -An -tu1)
  set -- $hex
  echo "$(($1 >> 3)) $(($2 >> 2)) $(($3 >> 3))"
}
# The controls show: the exit button's own picture is on the screen.
exit_look=$(pixel565 "$root/usr/res/images/button_play_exit.bmp" 4 4)
controls_shown() {
  snap "$root/controls.png" && [ "$(pixel565 "$root/controls.png" 4 271)" = "$exit_look" ]
}
# Taps a player button, first bringing the controls back when they hid.
press() {  # PICTURE
  local at until=$((SECONDS + 60))
  at=$(player_button "$1")
  while [ "$SECONDS" -lt "$until" ]; do
    if controls_shown; then
      ctl tap $at > /dev/null
      return 0
    fi
    ctl tap 200 150 > /dev/null
    sleep 0.3
  done
  fail "the player's controls did not come back"
}
# Best match (PSNR, dB) of the screen's picture among the frames of video
# track TRACK of the file, on the part of the screen no control covers.
# The frames of camera TRACK of the file, as the screen shows their middle:
# decoded once per file and track, since decoding a full-HD track on each
# look would let a loaded machine play the file to its end meanwhile.
frames() {  # TRACK
  local out="$root/frames-$(basename "$newest")-$1.nut"
  [ -s "$out" ] || ffmpeg -loglevel error -i "$newest" -map "0:v:$1" \
    -vf "scale=480:320,crop=400:200:0:50,format=gray" -c:v rawvideo -f nut -y "$out" || return 1
  echo "$out"
}
match() {  # PNG TRACK
  local decoded
  decoded=$(frames "$2") || return 1
  ffmpeg -loglevel error -i "$decoded" -loop 1 -i "$1" -filter_complex \
    "[1:v]crop=400:200:0:50,format=gray[s];[0:v][s]psnr=stats_file=$root/psnr.txt:shortest=1" \
    -f null - || return 1
  grep -o 'psnr_avg:[0-9.inf]*' "$root/psnr.txt" | cut -d: -f2 | sed 's/inf/99/' | sort -g | tail -1
}
# Waits (at most 60 s) until the screen shows camera TRACK of the file: its
# best frame matches closely and better than any frame of the other camera.
wait_picture() {  # TRACK NAME
  local own other until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    snap "$root/picture.png"
    own=$(match "$root/picture.png" "$1") other=$(match "$root/picture.png" $((1 - $1)))
    if awk -v a="$own" -v b="$other" 'BEGIN { exit !(a >= 22 && a >= b + 3) }'; then
      cp "$root/picture.png" "$shots/$2.png"
      echo "e2e: $2: $own dB against the file's camera $1, $other dB against the other"
      return 0
    fi
    sleep 0.5
  done
  fail "the screen does not show camera $1 of the file (best $own dB, other camera $other dB)"
}
bbui_pid() {  # the bbui of this board (its programs run in the board root)
  local p
  for p in $(pgrep -x bbui); do
    [ "$(readlink "/proc/$p/cwd")" = "$root" ] && { echo "$p"; return 0; }
  done
  return 1
}
player_gone() {  # no player program left, neither running nor unreaped
  local parent
  parent=$(bbui_pid) || return 1
  ! ps --ppid "$parent" -o comm= | grep -q zvmp
}

# Both recordings' frames decoded before the first tap.
{ frames 0 && frames 1 && (newest=$folder_path/zz_cut.avi; frames 1); } > /dev/null ||
  fail "cannot decode the recording"
wait_state programs '.*bbui' || fail "bbui did not start"
wait_state card.mounted 1 || fail "the card was not mounted"
leave_live
menu=$(settle) || fail "the menu did not settle"
snap "$shots/menu.png"

# Four taps from the menu to the recording.
tap_item button MenuReplay 26
playmode=$(settle "$menu") || fail "the recordings button opened nothing"
snap "$shots/playmode.png"
tap_item button PlayModeNormal 26
folders=$(settle "$playmode") || fail "the normal recordings did not open"
snap "$shots/list_folders.png"
folder=$(basename "$(dirname "$newest")")
row=$(ls -1 "$card/NORMAL" | grep -v '^\.' | LC_ALL=C sort | grep -nx "$folder" | cut -d: -f1)
[ -n "$row" ] && [ "$row" -le 5 ] || fail "the folder $folder is not on the list's first page"
tap_row $((row - 1))
files=$(settle "$folders") || fail "the recording's folder did not open"
snap "$shots/list_files.png"
row=$(ls -1 "$folder_path" | grep -iE '\.(avi|mp4)$' | grep -v '^\.' | LC_ALL=C sort | grep -nxF "$(basename "$newest")" | cut -d: -f1)
[ -n "$row" ] && [ "$row" -le 5 ] || fail "the newest file is not on the list's first page"
tap_row $((row - 1))

wait_state programs '.*zvmp' 30 || fail "the player program did not start"
wait_picture 0 playing_front
press button_play
wait_picture 1 playing_rear

press button_play_stop
# Paused: the picture stands still.
last="" until=$((SECONDS + 60))
while [ "$SECONDS" -lt "$until" ]; do
  snap "$root/paused.png"
  now=$(ffmpeg -loglevel error -i "$root/paused.png" -vf crop=400:200:0:50 -f rawvideo -pix_fmt rgb24 - | md5sum)
  [ "$now" = "$last" ] && break
  last=$now
  sleep 0.5
done
[ "$now" = "$last" ] || fail "the picture did not stop on pause"
cp "$root/paused.png" "$shots/paused.png"
match "$root/paused.png" 1 > /dev/null || fail "the paused picture cannot be compared"

# The magnifier: a finger on the paused picture has the player program cut
# out a zoomed frame into the board's shared block.
ctl drag 100 100 330 190 > /dev/null  # ends on the road and the car ahead
block=""
until=$((SECONDS + 30))
while [ "$SECONDS" -lt "$until" ] && [ -z "$block" ]; do
  block=$(grep -o '/zvbb-[^ ]*-shm-B000' "$root/var/run/zvbb.objects" 2>/dev/null | head -1 || true)
  [ -n "$block" ] && [ -f "/dev/shm$block" ] || block=""
  sleep 0.3
done
[ -n "$block" ] || fail "no frame was handed over for the magnifier"
colours=$(od -An -tx2 -v -w2 "/dev/shm$block" | sort -u | wc -l)
[ "$colours" -gt 12 ] || fail "the magnifier's frame is blank ($colours colours)"
echo "e2e: magnifier frame in $block, $colours colours"

# Next: the cut copy after it plays, still the rear camera, to where the
# power cut ended it; that end is the end of the list, and the list comes back.
press button_play_fast
newest_full=$newest newest=$folder_path/zz_cut.avi
wait_picture 1 next_cut_rear
settle_list() {
  local until=$((SECONDS + 120)) now
  while [ "$SECONDS" -lt "$until" ]; do
    now=$(body) || now=""
    [ "$now" = "$files" ] && return 0
    sleep 1
  done
  return 1
}
settle_list || fail "the end of the cut recording did not return to the list"
snap "$shots/list_after_end.png"
newest=$newest_full
until=$((SECONDS + 30))
until player_gone || [ "$SECONDS" -ge "$until" ]; do sleep 0.3; done
player_gone || fail "the player program was left behind after the end"

# The empty file and the text: a notice, then the list again, no player left.
for bad in 0_empty.avi 1_text.avi; do
  bad_row=$(ls -1 "$folder_path" | grep -v '^\.' | LC_ALL=C sort | grep -nxF "$bad" | cut -d: -f1)
  tap_row $((bad_row - 1))
  # The player screen and its notice come and go by themselves (3 s).
  until=$((SECONDS + 30)) now=$files
  while [ "$now" = "$files" ] && [ "$SECONDS" -lt "$until" ]; do now=$(body) || now=$files; done
  [ "$now" != "$files" ] || fail "$bad was not taken to the player"
  settle_list || fail "after $bad the list did not come back"
  until=$((SECONDS + 30))
  until player_gone || [ "$SECONDS" -ge "$until" ]; do sleep 0.3; done
  player_gone || fail "the player program was left behind after $bad"
  echo "e2e: $bad: notice, then the list"
done

# Played again, the card is pulled: the menu, and no player program.
tap_row $((row - 1))
wait_state programs '.*zvmp' 30 || fail "the player program did not start again"
wait_picture 0 playing_again
ctl card remove > /dev/null
now=$(settle) || fail "the screen did not settle after the card was pulled"
[ "$now" = "$menu" ] || { snap "$shots/after_card_pull.png"; fail "pulling the card did not lead to the menu"; }
until=$((SECONDS + 30))
until player_gone || [ "$SECONDS" -ge "$until" ]; do sleep 0.3; done
player_gone || fail "the player program was left running or unreaped after the card was pulled"
wait_state programs '.*bbui' 5 || fail "bbui ended"

# The card back: the same recordings are listed again.
ctl card insert > /dev/null
wait_state card.mounted 1 || fail "the card was not mounted again"
tap_item button MenuReplay 26
settle_on "$playmode" || fail "the recordings button did not open the play-mode screen again"
tap_item button PlayModeNormal 26
settle_on "$folders" || fail "the normal recordings differ after the card came back"
tap_row $(($(ls -1 "$card/NORMAL" | grep -v '^\.' | LC_ALL=C sort | grep -nx "$folder" | cut -d: -f1) - 1))
settle_on "$files" || fail "the recording's folder differs after the card came back"
echo "e2e: bbui recordings passed"
