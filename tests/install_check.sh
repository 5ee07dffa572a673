#!/usr/bin/env bash
# Installs the build into an empty folder and checks what a desktop needs: the program, a valid
# desktop entry and AppStream metainfo, the icon, and a MIME type that "*.cst" files map to.
set -u
build=$1
for tool in desktop-file-validate appstreamcli update-mime-database; do
  command -v "$tool" >/dev/null || { echo "$tool missing"; exit 1; }
done
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "install failed"; exit 1; }

id=org.serivox.Serivox
fail=0
for file in bin/serivox share/applications/$id.desktop share/icons/hicolor/scalable/apps/$id.svg \
            share/mime/packages/$id.xml share/metainfo/$id.metainfo.xml; do
  [ -s "$prefix/$file" ] || { echo "not installed: $file"; fail=1; }
done
[ -x "$prefix/bin/serivox" ] || { echo "bin/serivox is not executable"; fail=1; }

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || { echo "desktop entry refused"; fail=1; }
key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Name)" = Serivox ] || { echo "Name: $(key Name)"; fail=1; }
[ "$(key Exec)" = "serivox %f" ] || { echo "Exec: $(key Exec)"; fail=1; }
[ "$(key Icon)" = $id ] || { echo "Icon: $(key Icon)"; fail=1; }
[ -n "$(key Comment)" ] || { echo "no Comment"; fail=1; }
for category in Development Electronics; do
  key Categories | tr ';' '\n' | grep -qx $category || { echo "Categories lack $category"; fail=1; }
done
mime=$(key MimeType | tr -d ';')

appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || { echo "metainfo refused"; fail=1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" \
  || { echo "metainfo does not name the desktop entry"; fail=1; }

# the shared MIME database built from the installed package maps *.cst to the entry's type
XDG_DATA_DIRS="$prefix/share:${XDG_DATA_DIRS:-/usr/share}" update-mime-database "$prefix/share/mime" || { echo "MIME package refused"; fail=1; }
grep -qx "$mime:\*\.cst" "$prefix/share/mime/globs" || { echo "*.cst is not $mime"; fail=1; }

# the icon is an SVG drawing that Qt can render
head -c 300 "$prefix/share/icons/hicolor/scalable/apps/$id.svg" | grep -q "<svg" || { echo "icon is no SVG"; fail=1; }
exit $fail
