#!/usr/bin/env bash
# Makes the Debian package from the build and checks its contents, its Depends line, its manual
# page against the program's own help, and what lintian says of it: no error and no warning.
set -u
build=$1
source=$(cd "$(dirname "$0")/.." && pwd)
"$source/tools/install-deps" lintian >&2 || { echo "cannot install lintian"; exit 1; }
command -v dpkg-deb >/dev/null || { echo "dpkg-deb missing"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "no .deb made"; cat "$out/cpack.log"; exit 1; }
echo "package: $(basename "$deb")"

id=org.serivox.Serivox
fail=0
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/serivox ./usr/share/applications/$id.desktop ./usr/share/man/man1/serivox.1.gz \
            ./usr/share/doc/serivox/copyright ./usr/share/doc/serivox/changelog.gz \
            ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/mime/packages/$id.xml \
            ./usr/share/metainfo/$id.metainfo.xml; do
  grep -qx "$file" <<<"$contents" || { echo "not in the package: $file"; fail=1; }
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# computed from the binary's libraries, plus the fonts it draws with
for package in libc6 'libstdc\+\+6' libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 fonts-liberation2; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || { echo "Depends lacks $package"; fail=1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = serivox ] || { echo "package name: $(dpkg-deb -f "$deb" Package)"; fail=1; }

# every option that --help names is in the manual page
page=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/serivox.1.gz | gzip -dc | sed 's/\\-/-/g')
for option in $("$build/serivox" --help | grep -oE -- '--[a-z-]+' | sort -u); do
  grep -qF -- "$option" <<<"$page" || { echo "the manual page lacks $option"; fail=1; }
done

# lintian's errors (E:) and warnings (W:); its notes (I:, P:) are advice
findings=$(lintian --allow-root "$deb" 2>&1)
echo "$findings" | grep -E '^[EW]: ' && { echo "lintian: errors or warnings"; fail=1; }
echo "lintian: $(echo "$findings" | grep -cE '^[EW]: ') errors and warnings"
exit $fail
