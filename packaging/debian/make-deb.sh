#!/bin/sh
# Builds minaura_<version>_<arch>.deb from a built tree: the files `cmake --install` puts under
# /usr (so the package holds exactly what `make install` installs), stripped, with a manual page,
# the Debian copyright file made from the licence texts shipped, a changelog, and dependencies computed by
# dpkg-shlibdeps from what the program and its private SDL libraries link, plus the video libraries
# SDL opens at run time.
# Usage: make-deb.sh BUILD_DIR OUTPUT_DIR [--quick]   (prints the path of the package)
# --quick compresses with gzip at its fastest level instead of xz: for tests, which only unpack it.
set -eu

build=$(cd "$1" && pwd)
out=$(cd "$2" && pwd)
compression="-Zxz"
[ "${3:-}" = --quick ] && compression="-Zgzip -z1"
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "make-deb: $*" >&2; exit 1; }
for tool in dpkg-deb dpkg-shlibdeps cmake gzip strip; do
    command -v "$tool" >/dev/null || fail "$tool is missing; scripts/bootstrap-deps.sh installs it"
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Inside debian/minaura, where dpkg-shlibdeps knows the private libraries as the package's own.
root=$work/debian/minaura

# --- The installed files ------------------------------------------------------------------------
umask 022
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
licences=$root/usr/share/licenses/minaura
[ -d "$licences" ] || fail "the install put no licences in /usr/share/licenses/minaura"
# `--strip` leaves the SDL libraries copied from the dependency prefix as they were.
for file in "$root/usr/bin/minaura" $(find "$root/usr/lib/minaura" -type f); do
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$file"
done
mkdir -p "$root/usr/share/man/man1"
sed "s/@VERSION@/$version/" "$here/minaura.1" | gzip -9n >"$root/usr/share/man/man1/minaura.1.gz"

# --- Debian's documentation: copyright and changelog ---------------------------------------------
doc=$root/usr/share/doc/minaura
mkdir -p "$doc"
{
    echo "Minaura $version, packaged by its developers."
    echo
    echo "The program is Minaura's own work under the MIT licence. It contains Dear ImGui (MIT),"
    echo "and ships with SDL 3 and SDL3_image (zlib) in /usr/lib/minaura and the Play Bold font"
    echo "(SIL Open Font License 1.1) as /usr/share/minaura/Orbitron-Bold.ttf. Their licence texts"
    echo "follow, and are also installed in /usr/share/licenses/minaura."
    for file in LICENSE SDL3.txt SDL3_image.txt imgui.txt Play-font.txt; do
        [ -f "$licences/$file" ] || fail "the install lacks the licence $file"
        printf '\n-------------------------------------------------------------------------------\n'
        printf '%s\n\n' "$file"
        cat "$licences/$file"
    done
} >"$doc/copyright"
{
    printf 'minaura (%s) unstable; urgency=medium\n\n' "$version"
    printf '  * Minaura %s, see /usr/share/metainfo for its release notes.\n\n' "$version"
    printf ' -- The Minaura developers <developers@minaura.org>  %s\n' \
        "$(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(stat -c %Y "$build/CMakeCache.txt")}")"
} | gzip -9n >"$doc/changelog.gz"

# --- Dependencies, from what the program and its private libraries link -----------------------
private=$root/usr/lib/minaura
mkdir -p "$work/debian"
printf 'Source: minaura\n\nPackage: minaura\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -l"$private" \
    "$root/usr/bin/minaura" $(find "$private" -type f -name '*.so*') 2>"$work/shlibdeps.log" \
    | sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log" >&2; fail "dpkg-shlibdeps failed"; }
[ -n "$depends" ] || { cat "$work/shlibdeps.log" >&2; fail "dpkg-shlibdeps found no dependencies"; }

# SDL opens its video back ends' libraries at run time, where dpkg-shlibdeps cannot see them: X11
# needs libX11, libXext and libXi (without libXi SDL's X11 driver calls a null pointer at start),
# Wayland its client, cursor and EGL libraries and xkbcommon. Either will do, so every pair of one
# from each is an alternative: whichever set is installed satisfies all.
x11="libx11-6 libxext6 libxi6"
wayland="libwayland-client0 libwayland-cursor0 libwayland-egl1 libxkbcommon0"
for a in $x11; do
    for b in $wayland; do depends="$depends, $a | $b"; done
done
# The optional parts SDL uses when present: more of X11, window decorations on Wayland, OpenGL.
recommends="libx11-6, libxext6, libwayland-client0, libwayland-cursor0, libwayland-egl1, libxkbcommon0"
recommends="$recommends, libxi6, libxcursor1, libxfixes3, libxrandr2, libxss1, libdecor-0-0, libgl1, libegl1"

# --- Control files and the package --------------------------------------------------------------
mkdir -p "$root/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$depends/" -e "s/@RECOMMENDS@/$recommends/" \
    "$here/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 755 {} +
find "$root/usr" -type f -exec chmod 644 {} +
chmod 755 "$root/usr/bin/minaura"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
package=$out/minaura_${version}_$arch.deb
# shellcheck disable=SC2086
dpkg-deb --root-owner-group $compression --build "$root" "$package" >/dev/null
echo "$package"
