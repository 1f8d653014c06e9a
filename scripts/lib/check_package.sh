#!/usr/bin/env bash
# Checks the package in dist/ as a technician gets it: apt installs it with its dependencies (and
# without recommends), the installed varloctl and configurator find a device of the installed
# varlo-sim, the desktop entry and the metainfo validate, and apt's remove leaves nothing of it
# in /usr. Installing needs root: as another user the apt and dpkg steps go through sudo.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

package=varlo-configurator
app_id=example.varlo.configurator
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

fail() {
    echo "Package check failed: $*" >&2
    exit 1
}

debs=("$root_dir"/dist/"$package"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one $package package in dist/"

work=$(mktemp -d)
sim_pid=
app_pid=
cleanup() {
    for pid in $app_pid $sim_pid; do
        { kill "$pid" && wait "$pid"; } 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# start_sim LINK [OPTIONS...]: the installed simulator on the pty behind LINK, once it is ready.
start_sim() {
    local link=$1
    shift
    /usr/bin/varlo-sim --link "$link" "$@" >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/sim.out" ] && return 0
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "varlo-sim did not start: $(cat "$work/sim.err")"
}

stop_sim() {
    kill "$sim_pid"
    wait "$sim_pid" || true
    sim_pid=
}

# A machine that had the package keeps it: the check's remove is followed by installing the
# package just built.
installed_before=false
[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] && installed_before=true

echo "Installing ${debs[0]#"$root_dir"/}"
if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall \
    --no-install-recommends "${debs[0]}" >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2
    fail "apt-get install"
fi
dpkg-query -L "$package" >"$work/files"

for path in /usr/bin/{varlo-configurator,varloctl,varlo-sim} \
    /usr/share/man/man1/{varlo-configurator,varloctl,varlo-sim}.1.gz \
    "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
    /usr/share/icons/hicolor/{32x32,48x48,64x64,128x128}/apps/"$app_id.png" \
    "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
    /usr/share/doc/"$package"/{copyright,changelog.gz}; do
    grep -qxF "$path" "$work/files" || fail "$path is not in the package"
done

echo "Validating the desktop entry and the metainfo"
desktop-file-validate "/usr/share/applications/$app_id.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "appstreamcli validate"

echo "Reading a simulated device with varloctl"
start_sim "$work/ttyVarlo" --config 4800,o,7,2 --protocol stx
expected=$(printf '%s\t4800,o,7,2\tstx' "$work/ttyVarlo")
read_line=$(timeout 60 /usr/bin/varloctl read --quiet --port "$work/ttyVarlo") ||
    fail "varloctl read ended with status $?: $read_line"
[ "$read_line" = "$expected" ] || fail "varloctl read printed '$read_line', not '$expected'"
stop_sim

# The window takes no command line and prints nothing: what shows that it found the device is the
# device's own transcript, where it acknowledged the programming command and the host then sent
# the end command ("F).
echo "Starting the configurator against a simulated device"
transcript=$work/transcript.jsonl
start_sim "$work/ttyVarlo" --config 19200,e,7,1 --transcript "$transcript"
QT_QPA_PLATFORM=offscreen VARLO_COM1=$work/ttyVarlo /usr/bin/varlo-configurator \
    >"$work/app.log" 2>&1 &
app_pid=$!
read_done() {
    python3 - "$transcript" <<'EOF'
import json, sys

wire = []
with open(sys.argv[1]) as transcript:
    for line in transcript:
        if line.endswith("\n"):
            event = json.loads(line)
            wire.append((event["from"], event["byte"]))
acknowledged = ("device", 6) in wire
ended = acknowledged and any(wire[i:i + 2] == [("host", 34), ("host", 70)]
                             for i in range(wire.index(("device", 6)), len(wire)))
sys.exit(0 if ended else 1)
EOF
}
deadline=$((SECONDS + 30))
until read_done; do
    kill -0 "$app_pid" 2>/dev/null || fail "the configurator ended early: $(cat "$work/app.log")"
    [ "$SECONDS" -lt "$deadline" ] ||
        fail "the configurator did not read the device within 30 s: $(cat "$work/app.log")"
    sleep 0.2
done
kill -0 "$app_pid" 2>/dev/null || fail "the configurator ended after the read: $(cat "$work/app.log")"
kill "$app_pid"
wait "$app_pid" || true
app_pid=
stop_sim

echo "Removing the package"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y "$package" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get remove"; }
# A directory that is still there must belong to another package.
left=()
while read -r path; do
    [[ $path == /usr/* ]] || continue
    [ -e "$path" ] || [ -L "$path" ] || continue
    [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
    left+=("$path")
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "left in /usr after the remove: ${left[*]}"
if $installed_before; then
    echo "Putting $package back, as built now"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        "${debs[0]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install (put back)"; }
fi
echo "Package check passed"
