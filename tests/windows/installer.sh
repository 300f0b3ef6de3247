#!/usr/bin/env bash
# Test of the Windows installer under Wine, in the throwaway prefix that scripts/wine-run.sh sets
# up: a quiet per-user install puts the program, its licences and a Start menu shortcut in place
# and registers it with its version and publisher; the installed minaura.exe passes the smoke test;
# installing the same version again keeps one registered copy; uninstalling leaves no program
# files or shortcut behind, and the samples in place.
# Usage (through the runner): installer.sh Minaura-<version>-win64.msi VERSION
set -euo pipefail

msi=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(dirname "$msi")/installer
[ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ] || { echo "run me through scripts/wine-run.sh" >&2; exit 2; }

fail() { echo "installer: FAILED: $*" >&2; exit 1; }
say() { echo "installer: $*" >&2; }

profile="$WINEPREFIX/drive_c/users/$(id -un)"
installed="$profile/AppData/Local/Programs/Minaura"
shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Minaura.lnk"
samples="$profile/AppData/Roaming/minaura/database/data.txt"
productCode=$(msiinfo export "$msi" Property | awk '$1 == "ProductCode" { print $2 }' | tr -d '\r')
[ -n "$productCode" ] || fail "no ProductCode in $msi"
msiWindows=$(winepath -w "$msi")

msiexec() { wine msiexec "$@" >/dev/null 2>&1; }
# The entry that "Installed apps" lists, wherever this Wine keeps a per-user install's entry.
uninstallEntry() {
    local root out
    for root in 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
        'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'; do
        out=$(wine reg query "$root\\$productCode" 2>/dev/null) && { tr -d '\r' <<<"$out"; return 0; }
    done
    return 1
}
registeredCopies() {
    local root
    for root in 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
        'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'; do
        wine reg query "$root" /s 2>/dev/null | tr -d '\r'
    done | grep -c 'DisplayName[[:space:]]*REG_SZ[[:space:]]*Minaura$' || true
}

# A copy left by an earlier run of this test goes first.
msiexec /x "$msiWindows" /qn || true
rm -rf "$installed" "$work"
mkdir -p "$work"
# A home folder of the test's own: a desktop menu entry that Wine would make from the Start menu
# shortcut lands there, where the test sees it, and never in the real one.
export HOME="$work/home"
mkdir -p "$HOME"
# Nor may the profile's folders lead out of the prefix, as Wine's links to the home folder do.
for folder in "$profile"/*; do
    [ ! -L "$folder" ] || fail "expected a plain folder, found a link: $folder -> $(readlink "$folder")"
done

say "install"
msiexec /i "$msiWindows" /qn /l*v "$(winepath -w "$work")\\install.log" \
    || fail "msiexec /i ended with status $?; log: $(tail -n 20 "$work/install.log" 2>/dev/null)"
for file in minaura.exe rocks.png Orbitron-Bold.ttf minaura.png README.txt licenses/Minaura.txt \
    licenses/mingw-w64-runtime.txt; do
    [ -f "$installed/$file" ] || fail "expected $file in %LOCALAPPDATA%\\Programs\\Minaura after the install"
done
[ -f "$shortcut" ] || fail "expected the Start menu shortcut Minaura.lnk"
entry=$(uninstallEntry) || fail "no uninstall entry for $productCode"
grep -q "DisplayVersion.*REG_SZ.*$version" <<<"$entry" || fail "the uninstall entry lacks DisplayVersion $version: $entry"
grep -q "Publisher.*REG_SZ.*The Minaura developers" <<<"$entry" || fail "the uninstall entry lacks the publisher: $entry"
# Windows shows the product icon beside the entry; Wine does not copy it into the entry, so the
# package itself is checked for it.
msiinfo export "$msi" Property | grep '^ARPPRODUCTICON' >/dev/null || fail "the package names no icon for Installed apps"

say "the installed program"
bash "$here/smoke.sh" --installed "$installed" "$work/smoke" || fail "the installed minaura.exe failed the smoke test"
[ -f "$samples" ] || fail "no data.txt after the smoke test"
cp "$samples" "$work/samples-before.txt"

say "install again"
msiexec /i "$msiWindows" /qn /l*v "$(winepath -w "$work")\\reinstall.log" \
    || fail "installing the same version again ended with status $?; log: $(tail -n 20 "$work/reinstall.log" 2>/dev/null)"
[ -f "$installed/minaura.exe" ] || fail "minaura.exe is gone after installing the same version again"
copies=$(registeredCopies)
[ "$copies" -eq 1 ] || fail "expected one registered Minaura after installing again, found $copies"

say "uninstall"
msiexec /x "$msiWindows" /qn || fail "msiexec /x ended with status $?"
left=$(find "$installed" -type f 2>/dev/null || true)
[ -z "$left" ] || fail "the uninstall left program files: $left"
[ ! -e "$installed" ] || fail "the uninstall left the folder %LOCALAPPDATA%\\Programs\\Minaura"
[ ! -e "$shortcut" ] || fail "the uninstall left the Start menu shortcut"
uninstallEntry >/dev/null && fail "the uninstall left the uninstall entry"
cmp -s "$samples" "$work/samples-before.txt" || fail "the samples changed or went with the uninstall"
# Looked at last: Wine writes menu entries in the background, after msiexec has ended.
home=$(find "$HOME" -mindepth 1 2>/dev/null | head -n 5)
[ -z "$home" ] || fail "expected nothing in the home folder after install and uninstall, found: $home"
say "ok"
