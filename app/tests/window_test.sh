#!/usr/bin/env bash
# End-to-end test of the real program: in a virtual X server, find the window
# "Form3", check its size, place and class, click its buttons and press keys
# with xdotool and check the files beside the program, including that openssl
# decrypts "test.aes"; an error box opens centred over the form; Esc leaves the
# form open; closing it as a window manager does ends the program.
# Usage: window_test.sh <built Talvor program> <built close_window helper>
# Exit 77 (skipped) only when Xvfb is missing outside CI.
set -euo pipefail

program=$1
close_window=$2
key='9f4c2e7a05b3d86c4a9e07f2c5d83b6e'  # the key stored with the main form
screen_width=1280 screen_height=1024
client_width=667 client_height=463

fail() { echo "FAIL: $*" >&2; exit 1; }
have() { command -v "$1" >/dev/null 2>&1; }

if ! have Xvfb; then
  if [ -n "${CI:-}" ] || have xvfb-run; then fail "Xvfb is required here but missing"; fi
  echo "SKIP: Xvfb is not installed (apt-get install xvfb)"
  exit 77
fi
for tool in xdotool xwininfo xprop openssl cmp od; do
  have "$tool" || fail "$tool is required"
done

# Under the sanitizer build, leaks are checked at exit; the font library's
# caches are its own.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-window-XXXXXX")
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 60 s (the sanitizer build is slow) for a command to succeed.
wait_for() {
  local what=$1; shift
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

# A display number of its own, so parallel runs never meet.
Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp \
  3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for "Xvfb" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"

mkdir "$work/app" "$work/elsewhere"
cp "$program" "$work/app/Talvor"
head -c 100 /dev/urandom >"$work/app/test.txt"
cp "$work/app/test.txt" "$work/original.txt"
echo "decoy" >"$work/elsewhere/test.txt"

# Started from another directory: its files must still be the ones beside it.
(cd "$work/elsewhere" && exec "$work/app/Talvor") >"$work/stdout.log" 2>"$work/stderr.log" &
app_pid=$!

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
window_exists() { [ -n "$(window_named "$1")" ]; }
wait_for 'the window "Form3"' window_exists Form3
window=$(window_named Form3)

# No window manager: the client area is the whole window, placed by the program.
info=$(xwininfo -id "$window")
field() { echo "$info" | sed -n "s/^ *$1: *//p"; }
[ "$(field Width)" = "$client_width" ] || fail "width $(field Width), want $client_width"
[ "$(field Height)" = "$client_height" ] || fail "height $(field Height), want $client_height"
want_x=$(((screen_width - client_width) / 2)) want_y=$(((screen_height - client_height) / 2))
[ "$(field 'Absolute upper-left X')" = "$want_x" ] || fail "x $(field 'Absolute upper-left X'), want $want_x"
[ "$(field 'Absolute upper-left Y')" = "$want_y" ] || fail "y $(field 'Absolute upper-left Y'), want $want_y"

# A window manager lists the program under its class.
class=$(xprop -id "$window" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "Talvor", "Talvor"' ] || fail "class: $class"

# The buttons' centres, from their stored positions and sizes (113 x 41).
click_create() { xdotool mousemove --window "$window" 320 124 mousedown 1 mouseup 1; }
click_restore() { xdotool mousemove --window "$window" 320 204 mousedown 1 mouseup 1; }
size_of() { stat -c %s "$1" 2>/dev/null || echo -1; }
has_size() { [ "$(size_of "$1")" = "$2" ]; }
differs() { ! cmp -s "$1" "$2"; }
same() { cmp -s "$1" "$2"; }

echo "Create aes: 100 bytes give 128"
click_create
wait_for "test.aes of 128 bytes" has_size "$work/app/test.aes" 128
cp "$work/app/test.aes" "$work/first.aes"
click_create
wait_for "a new test.aes" differs "$work/app/test.aes" "$work/first.aes"
wait_for "test.aes of 128 bytes" has_size "$work/app/test.aes" 128
[ ! -e "$work/elsewhere/test.aes" ] || fail "test.aes written to the current directory"

# The click left the focus on "Create aes"; the pointer rests off the buttons.
press_key() { xdotool mousemove --window "$window" 5 5 key "$1"; }
for pressed in Return KP_Enter space; do
  echo "$pressed on the focused Create aes writes test.aes like a click"
  rm "$work/app/test.aes"
  press_key "$pressed"
  wait_for "test.aes of 128 bytes after $pressed" has_size "$work/app/test.aes" 128
done

echo "Esc leaves the window open and the program running"
rm "$work/app/test.aes"
press_key Escape
# Keys are taken in order: once Return has pressed the button, Esc was handled.
press_key Return 2>/dev/null || fail "Esc closed the window"
wait_for "test.aes of 128 bytes after Esc and Return" has_size "$work/app/test.aes" 128
kill -0 "$app_pid" 2>/dev/null || fail "Esc ended the program"
window_exists Form3 || fail "Esc closed the window"

echo "Restore AES gives back test.txt"
click_restore
wait_for "test_restore.txt equal to test.txt" same "$work/app/test_restore.txt" "$work/original.txt"

echo "openssl enc -d -aes-256-cbc decrypts test.aes"
hex() { od -An -v -tx1 | tr -d ' \n'; }
cp "$work/app/test.aes" "$work/check.aes"
iv=$(head -c 16 "$work/check.aes" | hex)
tail -c +17 "$work/check.aes" >"$work/body.bin"
openssl enc -d -aes-256-cbc -K "$(printf %s "$key" | hex)" -iv "$iv" \
  -in "$work/body.bin" -out "$work/openssl.txt"
same "$work/openssl.txt" "$work/original.txt" || fail "openssl does not decrypt test.aes to test.txt"

mv "$work/app/test.txt" "$work/aside.txt"
cp "$work/app/test.aes" "$work/kept.aes"
title=Talvor  # message boxes carry the program's name
box_gone() { ! window_exists "$title"; }
form_centre_x=$((want_x + client_width / 2)) form_centre_y=$((want_y + client_height / 2))
for closing in Return Escape; do
  echo "Create aes without test.txt shows a message box over the form; $closing closes it"
  click_create
  wait_for "the message box" window_exists "$title"
  box=$(window_named "$title")
  same "$work/app/test.aes" "$work/kept.aes" || fail "test.aes changed by a failed Create aes"
  # Centred over the form, not under the pointer (which rests on "Create aes").
  info=$(xwininfo -id "$box")
  box_centre_x=$(($(field 'Absolute upper-left X') + $(field Width) / 2))
  box_centre_y=$(($(field 'Absolute upper-left Y') + $(field Height) / 2))
  off_x=$((box_centre_x - form_centre_x)) off_y=$((box_centre_y - form_centre_y))
  [ "${off_x#-}" -le 2 ] && [ "${off_y#-}" -le 2 ] ||
    fail "error box centred at $box_centre_x,$box_centre_y, form at $form_centre_x,$form_centre_y"
  xdotool mousemove --window "$box" 10 10 key "$closing"
  wait_for "the message box to close" box_gone
done
kill -0 "$app_pid" 2>/dev/null || fail "closing the message box ended the program"

echo "the next click works"
mv "$work/aside.txt" "$work/app/test.txt"
click_create
wait_for "a new test.aes" differs "$work/app/test.aes" "$work/kept.aes"
wait_for "test.aes of 128 bytes" has_size "$work/app/test.aes" 128

echo "closing the window ends the program"
"$close_window" "$window"
app_exited() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for "the program to end" app_exited
status=0
wait "$app_pid" || status=$?
app_pid=""
if [ "$status" -ne 0 ]; then
  cat "$work/stderr.log" >&2
  fail "the program ended with status $status"
fi
echo "PASS"
