#!/usr/bin/env bash
# End to end: the window program started with /tray under a virtual X server whose notification
# area is trayer. Cleans from the tray menu, closes the result box, ends with SIGTERM and checks
# what reached the cookie file and the registry file.
#
# usage: tray_e2e.sh <path of tarvik>
# Exit status 77 (skipped) only when there is no Xvfb.
set -uo pipefail

tarvik=${1:?usage: tray_e2e.sh <path of tarvik>}

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed"
    exit 77
fi
for tool in trayer xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"
        exit 1
    fi
done

# Under the leak checker: what system libraries keep on a real display is not ours to report.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/lsan.supp"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-e2e-XXXXXX")
pids=()

cleanup() {
    # Ours only, newest first.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        wait "${pids[i]}" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")"; cat "$log"; }
    done
    exit 1
}

# wait_for <seconds> <what> <command...>: polls the command until it succeeds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "timed out waiting for $what"
        sleep 0.1
    done
}

# The program's visible windows: the tray icon, its menu, message boxes.
visible_windows() {
    xdotool search --onlyvisible --class tarvik 2>/dev/null
}

other_window_than() {
    visible_windows | grep -qvx "$1"
}

cookie_lines() {
    grep -c $'\t' "$cookies"
}

# --- a virtual screen with a notification area ---------------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 30 "Xvfb" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

trayer --edge bottom --align left --widthtype pixel --width 200 --heighttype pixel --height 32 \
    --SetDockType false --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 30 "the notification area" xdotool search --class trayer

# --- a home with one cookie and stored settings ---------------------------------------------
home="$work/home"
cookies="$home/.mozilla/firefox/e2e.default/cookies.txt"
registry="$home/.config/TheTarvikProject/registry.reg"
mkdir -p "$(dirname "$cookies")" "$(dirname "$registry")"
printf '.start.example\tTRUE\t/\tFALSE\t2000000000\tfirst\t1\n' >"$cookies"
{
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\TheTarvikProject]\r\n'
    printf '"DeleteMarketingCookies"=dword:00000001\r\n"DeleteRegistryCookies"=dword:00000001\r\n'
    printf '"DeleteAllCookies"=dword:00000001\r\n"Autodelete"=dword:00000000\r\n'
    printf '"noMOTD"=dword:00000001\r\n"noAutoupdate"=dword:00000001\r\n'
    printf '"Autodelete_min"="7"\r\n"Language"="1033"\r\n'
    # never the real server, should updates get switched on
    printf '"ProjectServer"="http://127.0.0.1:9"\r\n'
} >"$registry"

env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    LANG=C LC_ALL= LANGUAGE= "$tarvik" /tray >"$work/tarvik.log" 2>&1 &
tarvik_pid=$!
pids+=("$tarvik_pid")

# --- start: only the icon, and the start-up sweep has run ------------------------------------
wait_for 60 "the tray icon" visible_windows
icon=$(visible_windows | head -n1)
[ "$(visible_windows | wc -l)" -eq 1 ] || fail "more than the icon is shown at a /tray start"
[ "$(cookie_lines)" -eq 0 ] || fail "the start-up sweep left cookies"

# --- "Clean now" from the tray menu ---------------------------------------------------------
printf '.a.example\tTRUE\t/\tFALSE\t2000000000\tone\t1\n.b.example\tTRUE\t/\tFALSE\t2000000000\ttwo\t2\n' \
    >"$cookies"
xdotool mousemove --window "$icon" 8 8 click 3
wait_for 30 "the tray menu" other_window_than "$icon"
xdotool key Down Return

wait_for 30 "the result box" xdotool search --onlyvisible --name '^Live free and prosper'
box=$(xdotool search --onlyvisible --name '^Live free and prosper' | head -n1)
[ "$(cookie_lines)" -eq 0 ] || fail "Clean now left cookies"

xdotool windowfocus --sync "$box" 2>/dev/null
xdotool key Return
wait_for 30 "the result box to close" bash -c \
    "! xdotool search --onlyvisible --name '^Live free and prosper'"
kill -0 "$tarvik_pid" 2>/dev/null || fail "the program ended with the result box"

# --- SIGTERM ends it like "Exit": settings written --------------------------------------------
kill -TERM "$tarvik_pid"
wait_for 60 "the program to end" bash -c "! kill -0 $tarvik_pid"
wait "$tarvik_pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"

content=$(tr -d '\r' <"$registry")
for line in '"DeleteAllCookies"=dword:00000001' '"Autodelete"=dword:00000000' \
    '"noAutoupdate"=dword:00000001' '"Autodelete_min"="7"' '"Language"="1033"' \
    '"CookieCount"=dword:00000003'; do
    grep -qxF "$line" <<<"$content" || fail "the registry file lacks $line"
done

echo "PASS"
