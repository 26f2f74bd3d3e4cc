#!/bin/sh
# Installs the build into a scratch prefix and checks it as a desktop would see it: the
# desktop entry and the metainfo validate, every manual page renders without warnings, the
# icon exists at several sizes, the links in bin answer --version, and the game started by
# the desktop entry's own command, from another working folder with a fresh home, shows the
# scene under Xvfb. A missing validator is a failure, never a skip.
set -eu
build="$1"
closer="$2"
check="$3"
id="$4"
. "$(dirname "$0")/../xvfb_start.sh"
. "$(dirname "$0")/../shell/game_env.sh"
prefix="$work/prefix with space"
fail() { echo "$*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
share="$prefix/share"

desktop-file-validate "$share/applications/$id.desktop" || fail "desktop entry invalid"
appstreamcli validate --no-net --explain "$share/metainfo/$id.metainfo.xml" ||
    fail "metainfo invalid"
for page in man6/skarvex.6 man1/skarvex-server.1 man1/skarvex-sim.1 man1/skarvex-track.1 \
            man1/skarvex-saf.1; do
    f="$share/man/$page"
    [ -s "$f" ] || fail "no manual page $page"
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w -l "$f" >"$work/page.txt" 2>"$work/page.err" ||
        fail "man -l $page failed"
    [ ! -s "$work/page.err" ] || { cat "$work/page.err"; fail "warnings rendering $page"; }
    grep -q "^NAME" "$work/page.txt" && grep -q "^SYNOPSIS" "$work/page.txt" ||
        fail "$page lacks NAME or SYNOPSIS"
done
sizes=0
for d in "$share"/icons/hicolor/*x*/apps; do
    [ -s "$d/$id.png" ] && sizes=$((sizes + 1))
done
[ "$sizes" -ge 4 ] || fail "icon at only $sizes sizes"

# The links in bin reach their programs, which report the version.
for program in skarvex skarvex-server skarvex-sim skarvex-track skarvex-saf; do
    [ -L "$prefix/bin/$program" ] || fail "no link bin/$program"
    "$prefix/bin/$program" --version >"$work/version" || fail "$program --version failed"
    grep -q "[0-9]\.[0-9]" "$work/version" || fail "$program: no version in $(cat "$work/version")"
done
# The tools find the installed data through their real path.
"$prefix/bin/skarvex-track" check @rabbithill >"$work/check.log" 2>&1 ||
    { cat "$work/check.log"; fail "installed skarvex-track check failed"; }

# The game as the menu starts it: the entry's command with the prefix's bin on the path,
# from an unrelated folder, a fresh home, no source or build tree in sight.
command=$(sed -n 's/^Exec=//p' "$share/applications/$id.desktop")
[ -n "$command" ] || fail "no Exec line"
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
unset SK_HOME
PATH="$prefix/bin:$PATH" VELK_OPTIONS="[msgbox:off]" $command --lock-fps 30 --nosound \
    --hidden-hud &
pid=$!
sleep 4
xdotool key Escape
sleep 1
xdotool key s
sleep 1
"$closer" Skarvex
status=0
wait $pid || status=$?
pid=""
dir="$work/home/Skarvex"
[ "$status" -eq 0 ] || { cat "$dir/lastlog.txt"; fail "installed game exited with $status"; }
[ -s "$dir/screenshot001.png" ] || { ls -la "$dir"; fail "no screenshot"; }
"$check" "$dir/screenshot001.png" sky-ground || fail "installed game: no sky above ground"
echo "ok"
