#!/usr/bin/env bash
# Makes the Debian package from the build and checks its contents and its Depends line.
set -u
build=$1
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
for file in ./usr/bin/serivox ./usr/share/applications/$id.desktop \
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
exit $fail
