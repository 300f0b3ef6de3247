#!/bin/sh
# Removes what `cmake --install` wrote, as listed in the build folder's install manifest, and
# Minaura's own folders; shared ones such as share/applications stay.
# Usage: uninstall.sh BUILD_DIR
set -eu
manifest=$1/install_manifest.txt
[ -f "$manifest" ] || { echo "nothing installed from $1"; exit 1; }
xargs -d '\n' rm -fv < "$manifest"
# Deepest first, so lib/minaura goes after nothing is left in it.
sed -n 's|\(/minaura\)/[^/]*$|\1|p' "$manifest" | sort -ru | while read -r folder; do
    rmdir -v "$folder" 2>/dev/null || true
done
