#!/usr/bin/env bash
# The Debian package as an administrator meets it: built from the build tree, checked by
# lintian, installed with apt on this machine, used (console-admin on a new site, by a
# member of the operators' group; the program under Xvfb up to its login), then purged,
# after which every file of the sites must still be there.
#
# In between the package is installed again over itself, as an upgrade is, which must leave
# the sites' files byte for byte as they were.
#
#   tests/package/package-test.sh SOURCE_DIR BUILD_DIR
#
# Needs root (or sudo without a password): exits 77 (skipped) otherwise.
set -euo pipefail
top=${1:?source folder}
build=${2:?build folder}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then SUDO="sudo -n"; else echo "package test: needs root or sudo; skipped"; exit 77; fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/console-package.XXXXXX")
chmod 755 "$work"
site=$work/site
xvfb_pid="" console_pid=""
cleanup() {
  for pid in "$console_pid" "$xvfb_pid"; do [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  $SUDO rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package test: FAILED: $*" >&2; exit 1; }
step() { echo "== $*"; }

step "build the package"
deb=$("$top/scripts/package" "$build" | tail -n 1)
[ -f "$deb" ] || fail "no package made"
case "$(basename "$deb")" in lantuo-console_*_amd64.deb) ;; *) fail "unexpected name $deb" ;; esac

step "lintian"
lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"

step "install"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
for f in /usr/bin/console /usr/bin/console-admin /opt/lantuo-console/console/SQL.XLS /opt/lantuo-console/help/index.html \
         /usr/share/applications/lantuo-console.desktop /usr/share/icons/hicolor/64x64/apps/lantuo-console.png; do
  [ -e "$f" ] || fail "$f is missing"
done
[ ! -w /opt/lantuo-console/console/console ] || [ "$(id -u)" -eq 0 ] || fail "program files are writable"
grep -q '^Name\[zh_CN\]=澜拓软件控制台$' /usr/share/applications/lantuo-console.desktop || fail "desktop entry without its Chinese name"
desktop-file-validate /usr/share/applications/lantuo-console.desktop || fail "desktop entry"
man -w console >/dev/null && man -w console-admin >/dev/null || fail "manual pages"
getent group lantuo-console >/dev/null || fail "no group lantuo-console"
id lantuo-backup >/dev/null || fail "no user lantuo-backup"
default_site=$(sed -n 's/^Folder=//p' /etc/opt/lantuo-console/site.conf)
[ -f "$default_site/console/console.mdb" ] || fail "the default site $default_site was not made"

step "systemd units"
systemd-analyze verify /lib/systemd/system/lantuo-console-backup.service /lib/systemd/system/lantuo-console-backup.timer \
  || fail "systemd-analyze verify"

step "a new site, used by a member of the operators' group"
$SUDO /opt/lantuo-console/console/make-site "$site" --group lantuo-console >/dev/null
[ "$(stat -c '%G %a' "$site/console/console.mdb")" = "lantuo-console 660" ] || fail "site file modes: $(stat -c '%G %a' "$site/console/console.mdb")"
as_operator() { $SUDO runuser -u lantuo-backup -- "$@"; }
printf 'PKGPW\n' | as_operator console-admin --site "$site" add-operator PKG --name 包测试 >/dev/null || fail "add-operator"
out=$(printf 'PKGPW\n' | as_operator console-admin list --site "$site" --operator PKG) || fail "console-admin list"
grep -q "$site/database/sample.mdb" <<<"$out" || fail "list: $out"
printf 'PKGPW\n' | as_operator console-admin backup --all --keep 1 --site "$site" --operator PKG >/dev/null || fail "backup"
[ "$(stat -c '%a' "$site/console/ltSystem.Ini")" = 660 ] || fail "ltSystem.Ini mode $(stat -c '%a' "$site/console/ltSystem.Ini")"

step "the backup service's command, as systemd runs it (credential, user, group, umask)"
unit=/lib/systemd/system/lantuo-console-backup.service
grep -qx 'User=lantuo-backup' "$unit" && grep -qx 'Group=lantuo-console' "$unit" || fail "the service's user and group"
sed -n 's/^ExecStart=//p' "$unit" | sed 's/\$\$/$/g' >"$work/execstart"
mkdir -m 700 "$work/credentials"
printf 'PKGPW\n' >"$work/credentials/password"
$SUDO chown -R lantuo-backup "$work/credentials"
$SUDO runuser -u lantuo-backup -- env OPERATOR=PKG KEEP=1 SITE="$site" CREDENTIALS_DIRECTORY="$work/credentials" \
  sh -c 'umask 0007; exec sh "$0"' "$work/execstart" >"$work/service.log" 2>&1 || { cat "$work/service.log"; fail "the service's command"; }
grep -q "成功" "$work/service.log" || { cat "$work/service.log"; fail "no backup reported"; }
[ "$($SUDO find "$site/backup" -name '*.bck' | wc -l)" = 1 ] || fail "--keep 1 kept $($SUDO find "$site/backup" -name '*.bck' | wc -l) backups"

step "the program under Xvfb up to its login"
# Xvfb picks a free display itself and says which once it listens.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not say its display"
display=":$(head -n 1 "$work/display")"
export DISPLAY=$display
ready=""
for _ in $(seq 200); do xdotool getmouselocation >/dev/null 2>&1 && { ready=1; break; }; sleep 0.1; done
[ -n "$ready" ] || fail "the X server on $display does not answer"
$SUDO runuser -u lantuo-backup -- env DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$work" XDG_RUNTIME_DIR="$work" \
  /usr/bin/console --site "$site" >"$work/console.log" 2>&1 &
console_pid=$!
found=""
for _ in $(seq 200); do
  if xdotool search --onlyvisible --name '^系统操作员登录$' >/dev/null 2>&1; then found=1; break; fi
  kill -0 "$console_pid" 2>/dev/null || { cat "$work/console.log" >&2; fail "the program ended before its login"; }
  sleep 0.1
done
[ -n "$found" ] || { cat "$work/console.log" >&2; fail "no login window"; }
$SUDO pkill -f "console --site $site" || true
wait "$console_pid" 2>/dev/null || true
console_pid=""

step "an upgrade (the package installed again) replaces program files only"
sums() { $SUDO find "$site" "$default_site" -type f -exec md5sum {} + | sort; }
before=$(sums)
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install --reinstall -y -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install --reinstall"; }
[ "$before" = "$(sums)" ] || fail "the upgrade changed a site: $(diff <(echo "$before") <(sums))"

step "purge keeps the sites"
before=$($SUDO find "$site" "$default_site" -type f | sort)
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q lantuo-console >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge"; }
[ ! -e /opt/lantuo-console ] && [ ! -e /usr/bin/console ] || fail "program files left after purge"
after=$($SUDO find "$site" "$default_site" -type f | sort)
[ "$before" = "$after" ] || fail "purge changed the sites: $(diff <(echo "$before") <(echo "$after"))"
echo "package test: passed ($deb)"
