#!/usr/bin/env bash
# End-to-end test of the real program: starts a private X server, the demo
# odds service and the client, and works the client only as a person would,
# with mouse clicks and typing at the controls' places. Then it judges the
# files that the client left behind.
#   run-e2e.sh VANTREL DEMO_SERVICE OUT_DIR
# OUT_DIR receives the screenshots and, when a check fails, the logs.
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: run-e2e.sh VANTREL DEMO_SERVICE OUT_DIR" >&2
    exit 2
fi
client=$(realpath "$1")
service=$(realpath "$2")
mkdir -p "$3"
out=$(realpath "$3")
# Nothing from an earlier run may pass for this one's.
rm -f "$out"/*.png "$out"/*.log

for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || {
        echo "e2e: $tool is missing (scripts/test installs it)" >&2
        exit 1
    }
done

# The window's layout, in pixels. Without a window manager the X window is the
# client area alone. Each page starts below the 20-pixel tab strip and inside
# the page control's 1-pixel frame.
readonly WINDOW_W=803 WINDOW_H=589
readonly PAGE_X=1 PAGE_Y=21
# Sign-in page: left, top, width, height of each control.
readonly LOGINEDIT=(424 280 273 18) PASSEDIT=(424 344 273 21) ZAP=(424 384 89 25)
readonly LOGB=(496 416 113 25)
# Board page: the radios sit in the 21-pixel strip at the page's top, centred
# on it; the grid fills the page below the strip.
readonly F1=(64 -2 57 25) GRID=(0 21 801 546)
# The grid's header is about 20 pixels high and each row 20: this band below
# the header crosses the first rows, and is blank while the board is empty.
readonly ROWS_BAND=(0 30 760 40)

# Every wait is bounded, and all of them together by an overall limit that
# stays inside the test's timeout; the bounds only end a hung run.
readonly WAIT_WINDOW=60 WAIT_FEED=90 WAIT_SHORT=30 OVERALL_LIMIT=480

tmp=$(mktemp -d)
xvfb_pid='' service_pid='' service2_pid='' client_pid=''
failed=1

stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    stop "$client_pid"
    stop "$service_pid"
    stop "$service2_pid"
    stop "$xvfb_pid"
    if [ "$failed" = 1 ]; then
        local log
        for log in "$tmp"/*.log; do
            [ -f "$log" ] && cp "$log" "$out/"
        done
        for log in "$tmp"/run*/*.log; do
            [ -f "$log" ] && cp "$log" "$out/$(basename "$(dirname "$log")")-$(basename "$log")"
        done
        echo "e2e: logs and screenshots kept in $out" >&2
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "e2e: FAIL: $*" >&2
    [ -n "$(big_board 2>/dev/null)" ] && echo "e2e: the big board's title: $(xdotool getwindowname "$(big_board)")" >&2
    if [ -n "$client_pid" ] && ! kill -0 "$client_pid" 2>/dev/null; then
        echo "e2e: the client has ended" >&2
    fi
    local log
    for log in "$tmp"/run*/client.log "$tmp/service.log" "$tmp/service2.log"; do
        [ -s "$log" ] && { echo "--- last lines of $log:" && tail -n 20 "$log"; } >&2
    done
    if [ -n "${DISPLAY:-}" ]; then
        import -silent -window root "$out/failure.png" 2>/dev/null || true
    fi
    exit 1
}

# The moment by which a wait of SECONDS must end.
deadline() {
    local end=$((SECONDS + $1))
    echo $((end < OVERALL_LIMIT ? end : OVERALL_LIMIT))
}

# wait_until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_until() {
    local limit=$1 what=$2
    shift 2
    local end
    end=$(deadline "$limit")
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || fail "gave up waiting for $what"
        sleep 0.2
    done
}

# xdotool, bounded: a --sync that never sees its change must not hang the test.
xdo() { timeout 10 xdotool "$@"; }

# --- The X server: a private one, on the first free display number. --------
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
export QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0
export XDG_RUNTIME_DIR="$tmp/runtime"
# The settings and the odds history of this run only, never the user's.
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# The program's settings and data stay in the run's folder.
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
# -noreset: the server would otherwise reset whenever its last client leaves
# (a screenshot, a killed client) and refuse a client that connects meanwhile.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" \
    2>"$tmp/xvfb.log" &
xvfb_pid=$!
wait_until "$WAIT_WINDOW" "the X server" grep -qs '^[0-9]' "$tmp/display"
DISPLAY=":$(head -n1 "$tmp/display")"
export DISPLAY

# No browser starts: the desktop's opener is a stand-in that notes what it was
# asked to open.
mkdir "$tmp/bin"
cat >"$tmp/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$tmp/opened.log"
EOF
chmod +x "$tmp/bin/xdg-open"
export PATH="$tmp/bin:$PATH"
unset BROWSER DEFAULT_BROWSER

# The settings file, the data folder and home are the run's own: Qt's own file
# dialog (no desktop's platform theme) starts from a home with no documents.
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" HOME="$tmp/home"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME"
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP

# --- The demo service on a free port. ---------------------------------------
# --drift: every feed answer moves the market on, so that a refresh has
# something to mark. --junk-from 5: after the sign-in's answer (#0), the first
# load's, the ">10 %" one's and two refreshes' (#1 to #4), the service goes
# wrong and answers with a record cut short and bytes that are no feed.
readonly JUNK_FROM=5
"$service" --port 0 --drift --junk-from "$JUNK_FROM" >"$tmp/service-out.log" \
    2>"$tmp/service.log" &
service_pid=$!
port_known() { grep -qs '^listening on [0-9]' "$tmp/service-out.log"; }
wait_until "$WAIT_SHORT" "the demo service's port" port_known
port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$tmp/service-out.log")
export VANTREL_SERVICE_HOST="127.0.0.1:$port"

# --- Helpers on the screen. -------------------------------------------------
win_x=0 win_y=0

# Screenshot of the whole screen into FILE.
shot() { import -silent -window root "$1"; }

# The colour at window point (X, Y) as RRGGBB.
pixel() {
    import -silent -window root png:- |
        convert - -crop "1x1+$((win_x + $1))+$((win_y + $2))" +repage -depth 8 -format '%[hex:u]' info:
}

# Whether a rectangle of the window (left top width height) holds more than
# one flat colour.
has_content() {
    local sd
    sd=$(import -silent -window root png:- |
        convert - -crop "${3}x${4}+$((win_x + $1))+$((win_y + $2))" +repage \
            -format '%[fx:standard_deviation]' info:)
    awk -v sd="$sd" 'BEGIN { exit !(sd > 0.01) }'
}

# A fingerprint of a rectangle of the window, to see whether it changes.
signature() {
    import -silent -window root png:- |
        convert - -crop "${3}x${4}+$((win_x + $1))+$((win_y + $2))" +repage -format '%#' info:
}

# Clicks with BUTTON in the middle of a control placed at (left top width
# height) on the page.
click_control() {
    local button=$1 left=$2 top=$3 width=$4 height=$5
    xdo mousemove --sync "$((win_x + PAGE_X + left + width / 2))" \
        "$((win_y + PAGE_Y + top + height / 2))" click "$button"
}

# Clicks into an edit near its left end, then types TEXT.
type_into() {
    local left=$1 top=$2 height=$4 text=$5
    xdo mousemove --sync "$((win_x + PAGE_X + left + 20))" \
        "$((win_y + PAGE_Y + top + height / 2))" click 1
    xdo type --delay 30 -- "$text"
}

visible_windows() { xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | wc -l; }
one_window() { [ "$(visible_windows)" -ge 1 ]; }
two_windows() { [ "$(visible_windows)" -ge 2 ]; }
service_logged() { grep -q -- "$1" "$tmp/service.log"; }
is_white_at() { [ "$(pixel "$1" "$2")" = FFFFFF ]; }

# Starts the client in DIR and finds its window.
start_client() {
    local dir=$1
    (cd "$dir" && exec "$client") >"$dir/client.log" 2>&1 &
    client_pid=$!
    wait_until "$WAIT_WINDOW" "the window titled Vantrel" one_window
    local wid
    wid=$(xdotool search --onlyvisible --name '^Vantrel$' | head -n1)
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    win_x=$X win_y=$Y
    if [ "$WIDTH" != "$WINDOW_W" ] || [ "$HEIGHT" != "$WINDOW_H" ]; then
        fail "the window is ${WIDTH}x${HEIGHT}, not ${WINDOW_W}x${WINDOW_H}: the places would be wrong"
    fi
    # Painted, and the login edit where the layout puts it.
    wait_until "$WAIT_SHORT" "the login edit to be drawn" is_white_at \
        "$((PAGE_X + LOGINEDIT[0] + LOGINEDIT[2] / 2))" "$((PAGE_Y + LOGINEDIT[1] + LOGINEDIT[3] / 2))"
}

stop_client() {
    stop "$client_pid"
    client_pid=
}

# Types the credentials, ticks "Remember" and presses LOGIN.
sign_in() {
    local login=$1 password=$2
    type_into "${LOGINEDIT[@]}" "$login"
    type_into "${PASSEDIT[@]}" "$password"
    # The box's indicator sits at its left end; ticking it changes its look.
    local indicator=("$((PAGE_X + ZAP[0]))" "$((PAGE_Y + ZAP[1]))" 20 "${ZAP[3]}") unticked
    unticked=$(signature "${indicator[@]}")
    xdo mousemove --sync "$((win_x + indicator[0] + 8))" \
        "$((win_y + indicator[1] + ZAP[3] / 2))" click 1
    ticked() { [ "$(signature "${indicator[@]}")" != "$unticked" ]; }
    wait_until "$WAIT_SHORT" "\"Remember\" to be ticked" ticked
    # Away from the box, so that the screenshot shows it as it is.
    xdo mousemove --sync "$((win_x + 50))" "$((win_y + 100))"
    sleep 0.3
}

# The band across the grid's first rows, in window coordinates.
rows_band() {
    echo "$((PAGE_X + GRID[0] + ROWS_BAND[0])) $((PAGE_Y + GRID[1] + ROWS_BAND[1]))" \
        "${ROWS_BAND[2]} ${ROWS_BAND[3]}"
}

# Waits until the grid shows rows and holds still for a moment.
wait_for_rows() {
    local band previous='' current end
    end=$(deadline "$WAIT_FEED")
    read -ra band <<<"$(rows_band)"
    while :; do
        if has_content "${band[@]}"; then
            current=$(signature "${band[@]}")
            [ "$current" = "$previous" ] && return 0
            previous=$current
        else
            previous=
        fi
        [ "$SECONDS" -lt "$end" ] || fail "gave up waiting for the board's rows"
        sleep 0.3
    done
}

# --- Run 1: sign in, filter, save the report. -------------------------------
run1="$tmp/run1"
mkdir "$run1"
start_client "$run1"
sign_in demo demo
shot "$out/signin.png"
click_control 1 "${LOGB[@]}"

# Sign-in and first feed load: the service answers the login, then the feed.
wait_until "$WAIT_FEED" "the feed request after the sign-in" service_logged 'accepted.*feed #1 '
wait_for_rows
shot "$out/board.png"
import -silent -window "$(xdotool search --onlyvisible --name '^Vantrel$' | head -n1)" \
    "$out/board-window.png"

# ">10 %" reloads the whole feed.
click_control 1 "${F1[@]}"
wait_until "$WAIT_FEED" "the feed request of \">10 %\"" service_logged 'accepted.*feed #2 '
wait_for_rows
shot "$out/board-over10.png"

# F5 refreshes the board in place; the market has moved, and the marks of what
# moved show over the cells. A screenshot after each load.
for refresh in 3 4; do
    before=$(signature "${GRID[@]}")
    # Into the grid (a new place each time: --sync waits for the pointer to
    # move), then F5.
    xdo mousemove --sync "$((win_x + PAGE_X + GRID[0] + 100 + 40 * refresh))" \
        "$((win_y + PAGE_Y + GRID[1] + 30))" click 1 key F5
    wait_until "$WAIT_FEED" "the feed request of F5" service_logged "accepted.*feed #$refresh "
    grid_changed() { [ "$(signature "${GRID[@]}")" != "$before" ]; }
    wait_until "$WAIT_FEED" "the refreshed board" grid_changed
    wait_for_rows
    shot "$out/board-refresh-$((refresh - 2)).png"
done

# The context menu's only item lies just below and right of the click.
menu_x=$((win_x + PAGE_X + GRID[0] + 400)) menu_y=$((win_y + PAGE_Y + GRID[1] + 120))
xdo mousemove --sync "$menu_x" "$menu_y" click 3
menu_open() { [ "$(xdotool search --onlyvisible --pid "$client_pid" 2>/dev/null | wc -l)" -ge 2 ]; }
wait_until "$WAIT_SHORT" "the context menu" menu_open
shot "$out/menu.png"
xdo mousemove --sync "$((menu_x + 30))" "$((menu_y + 12))" click 1
opened() { grep -q 'report\.html' "$tmp/opened.log" 2>/dev/null; }
wait_until "$WAIT_SHORT" "the report to be handed to the browser" opened

# Ctrl+E exports the same board as CSV through the save dialog, worked with
# the keyboard alone: a path typed over the name offered, then Enter.
main_window() {
    xdotool search --onlyvisible --name '^Vantrel$' | while read -r w; do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [ "$WIDTH" = "$WINDOW_W" ] && [ "$HEIGHT" = "$WINDOW_H" ] && echo "$w"
    done | head -n1
}
export_dialog() { xdotool search --onlyvisible --name '^Export CSV$' 2>/dev/null | head -n1; }
dialog_open() { [ -n "$(export_dialog)" ]; }
dialog_closed() { [ -z "$(export_dialog)" ]; }
exports="$run1/exports"
mkdir "$exports"
xdo windowfocus --sync "$(main_window)" key ctrl+e
wait_until "$WAIT_SHORT" "the export's save dialog" dialog_open
shot "$out/export-dialog.png"
xdo windowfocus --sync "$(export_dialog)" key ctrl+a
xdo type --delay 30 -- "$exports/board.csv"
xdo key Return
written() { [ -s "$1" ]; }
wait_until "$WAIT_SHORT" "exports/board.csv" written "$exports/board.csv"
wait_until "$WAIT_SHORT" "the save dialog to close" dialog_closed

# F5 now brings junk: a failed refresh, which leaves the rows on the board. F5
# starts no load while one runs, so once the service sees the refresh after
# the junk one, the junk one has ended in the client.
xdo windowfocus --sync "$(main_window)"
xdo mousemove --sync "$((win_x + PAGE_X + GRID[0] + 300))" "$((win_y + PAGE_Y + GRID[1] + 30))" \
    click 1 key F5
wait_until "$WAIT_FEED" "the junk answer to F5" service_logged "accepted.*feed #$JUNK_FROM junk"
after_junk() {
    service_logged "accepted.*feed #$((JUNK_FROM + 1)) " && return 0
    xdo key F5
    return 1
}
wait_until "$WAIT_FEED" "the client to end the junk refresh" after_junk
wait_for_rows
shot "$out/board-after-junk.png"
# Again: the dialog now starts in that folder, with the minute's name; Enter
# takes both.
xdo windowfocus --sync "$(main_window)" key ctrl+e
wait_until "$WAIT_SHORT" "the second export's save dialog" dialog_open
xdo windowfocus --sync "$(export_dialog)" key Return
named_export() { compgen -G "$exports/vantrel-*.csv" >/dev/null; }
wait_until "$WAIT_SHORT" "an export named vantrel-*.csv in $exports" named_export
# A double-click on a row opens its match's odds history in a window of its own.
xdo mousemove --sync "$((win_x + PAGE_X + GRID[0] + 200))" "$((win_y + PAGE_Y + GRID[1] + 30))" \
    click --repeat 2 --delay 80 1
chart_open() { xdotool search --onlyvisible --name 'Odds History' >/dev/null 2>&1; }
wait_until "$WAIT_SHORT" "the odds history window" chart_open
chart_wid=$(xdotool search --onlyvisible --name 'Odds History' | head -n1)
# Drawn, and holding still: two looks in a row alike, and more than one colour.
chart_look=''
chart_drawn() {
    local look
    look=$(import -silent -window "$chart_wid" png:- |
        convert - -format '%[fx:standard_deviation] %#' info:)
    if ! awk -v sd="${look%% *}" 'BEGIN { exit !(sd > 0.01) }'; then
        chart_look=''
        return 1
    fi
    [ "$look" = "$chart_look" ] && return 0
    chart_look=$look
    return 1
}
wait_until "$WAIT_SHORT" "the odds history window to be drawn" chart_drawn
import -silent -window "$chart_wid" "$out/chart.png"
stop_client

# --- Run 2: a wrong password. -----------------------------------------------
run2="$tmp/run2"
mkdir "$run2"
start_client "$run2"
sign_in demo wrong-password
click_control 1 "${LOGB[@]}"
wait_until "$WAIT_FEED" "the service to refuse the sign-in" service_logged 'login "demo" refused'
wait_until "$WAIT_SHORT" "a message box titled Vantrel" two_windows
shot "$out/refused.png"
# The service refused and a box titled Vantrel came up over the window: the
# refusal's message box (refused.png shows its text).
box=$(xdotool search --onlyvisible --name '^Vantrel$' | while read -r w; do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" = "$WINDOW_W" ] && [ "$HEIGHT" = "$WINDOW_H" ] || echo "$w"
done | head -n1)
[ -n "$box" ] || fail "no message box among the windows titled Vantrel"
xdo windowfocus --sync "$box" key Return
box_closed() { [ "$(visible_windows)" -eq 1 ]; }
wait_until "$WAIT_SHORT" "the message box to close" box_closed
stop_client

# --- Runs 3 and 4: the big board on a market of thousands. ------------------
# A service of its own, without junk: about 4,700 rows, moving at every answer.
"$service" --port 0 --drift --matches 5000 >"$tmp/service2-out.log" 2>"$tmp/service2.log" &
service2_pid=$!
port2_known() { grep -qs '^listening on [0-9]' "$tmp/service2-out.log"; }
wait_until "$WAIT_SHORT" "the second demo service's port" port2_known
export VANTREL_SERVICE_HOST="127.0.0.1:$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$tmp/service2-out.log")"
service2_logged() { grep -q -- "$1" "$tmp/service2.log"; }

big_board() { xdotool search --onlyvisible --name '^Big Board: ' 2>/dev/null | head -n1; }
big_board_open() { [ -n "$(big_board)" ]; }
# The big board's title ends in its count, "412 of 4,712": shown, then all.
big_count() { xdotool getwindowname "$(big_board)" | sed -n 's/^Big Board: \([0-9,]*\) of \([0-9,]*\).*$/\1 \2/p' | tr -d ,; }
shown_count() { local c; c=$(big_count); echo "${c%% *}"; }
all_count() { local c; c=$(big_count); echo "${c##* }"; }
# Waits until the count satisfies TEST (an awk condition on s, shown, and a, all).
wait_count() {
    local what=$1 test=$2
    count_is() { local c; c=$(big_count); [ -n "$c" ] && awk -v s="${c%% *}" -v a="${c##* }" "BEGIN { exit !($test) }"; }
    wait_until "$WAIT_SHORT" "the big board to show $what" count_is
}
open_big_board() {
    xdo windowfocus --sync "$(main_window)" key F11
    wait_until "$WAIT_SHORT" "the big board window" big_board_open
    xdo windowfocus --sync "$(big_board)"
}

run3="$tmp/run3"
mkdir "$run3"
start_client "$run3"
sign_in demo demo
click_control 1 "${LOGB[@]}"
wait_until "$WAIT_FEED" "the first feed of the large market" service2_logged 'accepted.*feed #1 '
wait_for_rows
# One refresh, so that the market has moved since the board first saw it.
xdo windowfocus --sync "$(main_window)"
xdo mousemove --sync "$((win_x + PAGE_X + GRID[0] + 150))" "$((win_y + PAGE_Y + GRID[1] + 30))" \
    click 1 key F5
wait_until "$WAIT_FEED" "the refresh of the large market" service2_logged 'accepted.*feed #2 '
wait_for_rows

# F11 opens the big board; it grows to the whole screen.
open_big_board
xdo windowmove --sync "$(big_board)" 0 0
xdo windowsize --sync "$(big_board)" 100% 100%
# The pointer on the filter's box, where no tooltip comes up over the board.
xdo mousemove --sync 40 12
wait_count "every row" 's == a && a > 1000'
all=$(all_count)

# Ctrl+L, a team's word: only the matches of such teams.
xdo key ctrl+l
xdo type --delay 30 -- united
wait_count "the matches of \"united\"" 's > 0 && s < a'
xdo key ctrl+a BackSpace
wait_count "every row again" 's == a'
# A league, found in the list by typing and taken with Enter.
xdo key alt+e
picker_open() { xdotool search --onlyvisible --name '^Leagues' >/dev/null 2>&1; }
wait_until "$WAIT_SHORT" "the list of leagues" picker_open
xdo type --delay 30 -- Championship
xdo key Return
wait_count "the matches of one league" 's > 0 && s < a / 4'
league_count=$(shown_count)
xdo key alt+e
wait_until "$WAIT_SHORT" "the list of leagues" picker_open
xdo key ctrl+a BackSpace Return
wait_count "every league again" 's == a'
# Moved within the last 10 minutes: the refresh has just moved some.
xdo key alt+m ctrl+a
xdo type --delay 30 -- 10
xdo key Return
wait_count "the matches that moved" 's > 0 && s < a'
# Down from the filter's box reaches the board's first row; Insert watches it.
xdo key ctrl+l Down Insert
sleep 0.5
shot "$out/bigboard-screen.png"
import -silent -window "$(big_board)" "$out/bigboard.png"
xdo key alt+w
wait_count "the one watched match" 's == 1'
grep -q '^matches=' "$XDG_CONFIG_HOME/Vantrel/Vantrel.conf" ||
    fail "the settings file holds no watch-list: $(cat "$XDG_CONFIG_HOME/Vantrel/Vantrel.conf")"
# Its odds history, in per cent since the opening.
xdo key ctrl+h
wait_until "$WAIT_SHORT" "the odds history window" chart_open
chart_wid=$(xdotool search --onlyvisible --name 'Odds History' | head -n1)
xdo windowfocus --sync "$chart_wid" key p
chart_look=''
wait_until "$WAIT_SHORT" "the per-cent chart to be drawn" chart_drawn
import -silent -window "$chart_wid" "$out/chart-percent.png"
stop_client

# Run 4: the same settings after a restart; the watched match is still watched.
start_client "$run3"
click_control 1 "${LOGB[@]}"
wait_until "$WAIT_FEED" "the feed after the restart" service2_logged 'accepted.*feed #4 '
wait_for_rows
open_big_board
xdo key alt+w
wait_count "the watched match after the restart" 's == 1'
stop_client
echo "e2e: big board: $all rows, $league_count in one league, one watched across a restart"

# --- Judge the files. -------------------------------------------------------
[ ! -e "$run2/qor.log" ] || fail "a refused sign-in wrote qor.log"
[ ! -e "$run2/report.html" ] || fail "a refused sign-in wrote report.html"

# The remembered credentials: two lines, each with CR LF, readable by the owner only.
[ -f "$run1/qor.log" ] || fail "qor.log was not written with \"Remember\" ticked"
[ "$(od -An -c "$run1/qor.log" | tr -s ' \n' ' ')" = " d e m o \r \n d e m o \r \n " ] ||
    fail "qor.log holds $(od -An -c "$run1/qor.log"), not demo CR LF demo CR LF"
[ "$(stat -c %a "$run1/qor.log")" = 600 ] ||
    fail "qor.log has mode $(stat -c %a "$run1/qor.log"), not 600"

# The browser was asked for the report in the working directory.
grep -qx "file://$run1/report.html" "$tmp/opened.log" ||
    fail "the browser was asked to open $(cat "$tmp/opened.log"), not $run1/report.html"

report="$run1/report.html"
[ -f "$report" ] || fail "report.html was not written"
[ "$(tail -c 2 "$report" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "report.html does not end in CR LF"
awk '
    function bad(what) { printf "report.html line %d: %s: %s\n", NR, what, $0; errors++ }
    # The colour that the board gives a whole percentage.
    function band(v) {
        if (v <= -20) return "#00FF00"
        if (v <= -10) return "#80FF00"
        if (v < 0) return "#B7FFB7"
        if (v == 0) return ""
        if (v < 10) return "#FFAEAE"
        if (v < 20) return "#FF5353"
        return "#FF0000"
    }
    {
        if (!sub(/\r$/, "")) bad("no CR before the line feed")
        if (NR <= 15) next
        cell = (NR - 16) % 14
        if (cell == 0 && $0 != "<tr>") bad("a row does not start with <tr>")
        if (cell == 13 && $0 != "</tr>") bad("a row does not end with </tr>")
        if (cell == 0) { fell = 0; rows++ }
        if (cell == 5 || cell == 7 || cell == 9) {
            if (!match($0, /^<td align=center bgcolor=#[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]>-?[0-9]+<\/td>$/)) {
                bad("not a percentage cell with a colour and a whole number")
                next
            }
            colour = substr($0, 26, 7)
            value = substr($0, 34, length($0) - 33 - 5) + 0
            want = band(value)
            if (want == "" && (colour ~ /^#(00FF00|80FF00|B7FFB7|FFAEAE|FF5353|FF0000)$/))
                bad("0 coloured like a band")
            if (want != "" && colour != want) bad("bgcolor " colour " for " value ", not " want)
            if (value <= -10) fell = 1
            seen[colour]++
        }
        if (cell == 13 && !fell) bad("no percentage of this row fell by 10 or more")
    }
    END {
        if (NR < 29 || (NR - 15) % 14 != 0) {
            printf "report.html has %d lines, not 15 + 14 x N with N >= 1\n", NR
            errors++
        }
        printf "report.html: %d rows; percentage colours:", rows
        for (c in seen) printf " %s x%d", c, seen[c]
        printf "\n"
        exit errors > 0
    }' "$report" || fail "report.html is not the filtered board (see above)"
head -n 15 "$report" | tr -d '\r' | cmp -s - <(
    printf '%s\n' '<table border=1>' '<tr bgcolor=#cc0000>'
    for label in Time Home Away Odd1 % OddX % Odd2 % Score Status League; do
        printf '<td align=center><b><font color=#ffffff>%s</td>\n' "$label"
    done
    printf '%s\n' '</tr>'
) || fail "report.html's header is not the fixed fifteen lines"

# The CSV export: the board of the report, one line per row under the
# captions, CR LF line ends, the percentages whole numbers, the rows' teams in
# the report's order (the report in Windows-1251, the CSV in UTF-8).
csv="$exports/board.csv"
[ "$(head -n1 "$csv")" = $'League,Time,Home,Away,old1,1,%,oldX,X,%,old2,2,%,Score,Status\r' ] ||
    fail "board.csv's header is $(head -n1 "$csv" | od -An -c)"
awk -F, '
    function bad(what) { printf "board.csv line %d: %s: %s\n", NR, what, $0; errors++ }
    {
        if (!sub(/\r$/, "")) bad("no CR before the line feed")
        if (NF != 15) bad(NF " fields, not 15")
        if (NR > 1 && ($7 !~ /^-?[0-9]+$/ || $10 !~ /^-?[0-9]+$/ || $13 !~ /^-?[0-9]+$/))
            bad("a percentage that is not a whole number")
    }
    END { if (NR < 2) bad("no rows"); exit errors > 0 }' "$csv" || fail "board.csv is not the board (see above)"
[ "$(tail -c 2 "$csv" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "board.csv does not end in CR LF"
cmp -s <(tail -n +2 "$csv" | cut -d, -f3) \
    <(iconv -f CP1251 -t UTF-8 "$report" | tr -d '\r' | awk 'NR > 15 && (NR - 16) % 14 == 2' | sed 's/^<td>//; s/<\/td>$//') ||
    fail "board.csv's teams are not the report's, row for row"
named=$(compgen -G "$exports/vantrel-*.csv")
[[ "$(basename "$named")" =~ ^vantrel-20[0-9]{6}-[0-9]{4}\.csv$ ]] || fail "the offered name was $named"
cmp -s "$csv" "$named" ||
    fail "the export after the junk refresh differs from the one before: the rows did not stay"
grep -qx "folder=$exports" "$XDG_CONFIG_HOME/Vantrel/Vantrel.conf" ||
    fail "the settings file does not hold the export folder: $(cat "$XDG_CONFIG_HOME/Vantrel/Vantrel.conf")"

failed=0
echo "e2e: passed; screenshots in $out"
