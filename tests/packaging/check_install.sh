#!/usr/bin/env bash
# Installs the build into a staging directory, validates the desktop files, runs the README's
# steps for the unattended update (check_update_steps.sh), builds the Debian package and checks
# its contents; as root it also installs the package and removes it again.
#
#   check_install.sh BUILD_DIR
set -euo pipefail

BUILD=$1
WORK=$(mktemp -d "${TMPDIR:-/tmp}/trellowind-package.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in desktop-file-validate appstreamcli cpack dpkg-deb systemd-analyze; do
    command -v "$tool" > /dev/null ||
        fail "$tool is missing (scripts/deps.sh installs desktop-file-utils, appstream, systemd)"
done

PREFIX=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt")
APP_ID=org.trellowind.Trellowind
HELPER=$PREFIX/libexec/trellowind/trellowind-hosts-helper
UNITS=$(sed -n 's/^TRELLOWIND_SYSTEMD_UNIT_DIR:STRING=//p' "$BUILD/CMakeCache.txt")
EXPECTED=(
    "$PREFIX/bin/trellowind"
    "$PREFIX/bin/trellowind-cli"
    "$HELPER"
    /usr/share/polkit-1/actions/org.trellowind.hosts.policy
    "$PREFIX/share/applications/$APP_ID.desktop"
    "$PREFIX/share/metainfo/$APP_ID.metainfo.xml"
    "$PREFIX/share/icons/hicolor/scalable/apps/$APP_ID.svg"
    "$PREFIX/share/man/man1/trellowind.1.gz"
    "$PREFIX/share/man/man1/trellowind-cli.1.gz"
    "$PREFIX/share/doc/trellowind/trellowind.html"
    "$UNITS/trellowind-update.service"
    "$UNITS/trellowind-update.timer"
)
for size in 16 22 24 32 48 64 128 256; do
    EXPECTED+=("$PREFIX/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png")
done

# 1. A staged install holds every file, and nothing else that runs.
DESTDIR=$WORK/stage cmake --install "$BUILD" > "$WORK/install.log"
for file in "${EXPECTED[@]}"; do
    [[ -f $WORK/stage$file ]] || fail "not installed: $file"
done
found=$(cd "$WORK/stage" && find . -type f | sed 's/^\.//' | sort)
expected=$(printf '%s\n' "${EXPECTED[@]}" | sort)
[[ $found == "$expected" ]] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$found"))"
grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">$HELPER</annotate>" \
    "$WORK/stage/usr/share/polkit-1/actions/org.trellowind.hosts.policy" ||
    fail "the polkit action does not name $HELPER"
grep -q '<defaults>' "$WORK/stage/usr/share/polkit-1/actions/org.trellowind.hosts.policy"
grep -q '<allow_active>auth_admin_keep</allow_active>' \
    "$WORK/stage/usr/share/polkit-1/actions/org.trellowind.hosts.policy" ||
    fail "the polkit action does not keep the authorisation"

# The help document is the repository's, unchanged.
cmp -s "$WORK/stage$PREFIX/share/doc/trellowind/trellowind.html" \
    "$(dirname "$0")/../../docs/help/trellowind.html" ||
    fail "the installed help document differs from docs/help/trellowind.html"

# 2. The desktop files pass their validators.
out=$(desktop-file-validate "$WORK/stage$PREFIX/share/applications/$APP_ID.desktop" 2>&1) ||
    fail "desktop-file-validate: $out"
[[ -z $out ]] || fail "desktop-file-validate: $out"
appstreamcli validate --no-net "$WORK/stage$PREFIX/share/metainfo/$APP_ID.metainfo.xml" \
    > "$WORK/appstream.log" 2>&1 || fail "appstreamcli: $(cat "$WORK/appstream.log")"
if grep -qE '^(E|W):' "$WORK/appstream.log"; then
    fail "appstreamcli: $(cat "$WORK/appstream.log")"
fi

# 3. The units of the unattended update pass systemd's own check. It wants the program of
# ExecStart on this machine, so the copy checked runs the staged one; the rest is as installed.
SERVICE=$WORK/stage$UNITS/trellowind-update.service
TIMER=$WORK/stage$UNITS/trellowind-update.timer
grep -qx "ExecStart=$PREFIX/bin/trellowind-cli --data-dir /var/lib/trellowind update" "$SERVICE" ||
    fail "the update service does not run trellowind-cli update: $(grep ExecStart "$SERVICE")"
for line in OnCalendar=weekly Persistent=true 'RandomizedDelaySec=.*'; do
    grep -qx "$line" "$TIMER" || fail "the update timer lacks $line"
done
mkdir "$WORK/units"
sed "s|^ExecStart=$PREFIX/bin/|ExecStart=$WORK/stage$PREFIX/bin/|" "$SERVICE" \
    > "$WORK/units/trellowind-update.service"
cp "$TIMER" "$WORK/units/"
out=$(cd "$WORK/units" && systemd-analyze verify --man=no ./trellowind-update.service \
    ./trellowind-update.timer 2>&1) || fail "systemd-analyze verify: $out"
[[ -z $out ]] || fail "systemd-analyze verify: $out"

# The README's steps for the unattended update, run as written against the staged units and
# program, give the service what it needs before its first run and start that run.
bash "$(dirname "$0")/check_update_steps.sh" "$WORK/stage$PREFIX/bin/trellowind-cli" \
    "$SERVICE" "$TIMER" "$(dirname "$0")/../../README.md" \
    "$(dirname "$0")/../../docs/man/trellowind-cli.1" ||
    fail "the README's steps for the unattended update"

# 4. The package: its name, its contents, its dependencies.
(cd "$WORK" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" > cpack.log 2>&1) ||
    fail "cpack: $(cat "$WORK/cpack.log")"
DEB=$WORK/trellowind_4.3_amd64.deb
[[ -f $DEB ]] || fail "no trellowind_4.3_amd64.deb: $(ls "$WORK")"
packaged=$(dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ { print $6 }' | sed 's/^\.//' | sort)
[[ $packaged == "$expected" ]] || fail "package contents differ:"$'\n'"$(diff <(echo "$expected") <(echo "$packaged"))"
depends=$(dpkg-deb -f "$DEB" Depends)
for needed in pkexec polkitd libqt6widgets6; do
    [[ $depends == *"$needed"* ]] || fail "the package does not depend on $needed: $depends"
done
mode=$(dpkg-deb -c "$DEB" | awk '$6 ~ /trellowind-hosts-helper$/ { print $1 }')
[[ $mode == -rwxr-xr-x ]] || fail "helper mode $mode (no setuid bit, root-owned, executable)"

# 5. As root: the package installs and removes cleanly.
if [[ $(id -u) -eq 0 && ${TRELLOWIND_SKIP_DPKG_INSTALL:-0} != 1 ]]; then
    if dpkg-query -W -f='${Status}' trellowind 2> /dev/null | grep -q "install ok installed"; then
        echo "note: trellowind is installed on this machine; not touching it"
    else
        dpkg -i "$DEB" > "$WORK/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$WORK/dpkg.log")"
        for file in "${EXPECTED[@]}"; do
            [[ -f $file ]] || { dpkg -r trellowind > /dev/null 2>&1; fail "not installed: $file"; }
        done
        version=$("$PREFIX/bin/trellowind-cli" --version 2>&1 || true)
        dpkg -r trellowind > "$WORK/dpkg-r.log" 2>&1 || fail "dpkg -r: $(cat "$WORK/dpkg-r.log")"
        [[ $version == *4.3* ]] || fail "installed trellowind-cli --version: $version"
        for file in "${EXPECTED[@]}"; do
            [[ ! -e $file ]] || fail "left behind after removal: $file"
        done
        echo "installed and removed $DEB"
    fi
fi
echo "PASS: staged install, validators, package contents"
