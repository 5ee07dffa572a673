# Sourced by the Windows scripts (tools/build-windows, tools/windows-check): the Qt for Windows to
# build against, the build folder, and wine in a private prefix that can reach no serial device of
# this machine.
# shellcheck shell=bash

win_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
win_build=${SERIVOX_WINDOWS_BUILD:-$win_root/build-windows}
win_mingw_dlls=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

# The prepared archive of a Qt for Windows: QT_WINDOWS_ARCHIVE, or one left in a "shared/windows"
# folder beside the tree; prints its path, or nothing.
win_qt_archive() {
  if [ -n "${QT_WINDOWS_ARCHIVE:-}" ]; then
    echo "$QT_WINDOWS_ARCHIVE"
    return 0
  fi
  local candidate
  for candidate in "$win_root"/../shared/windows/qt6-*.tar.xz \
                   "$win_root"/../../shared/windows/qt6-*.tar.xz; do
    [ -f "$candidate" ] && { echo "$candidate"; return 0; }
  done
  return 0
}

# Whether there is a Qt for Windows to build against (.ci/run asks before tools/windows-check).
win_qt_at_hand() { [ -n "${QT_WINDOWS_PREFIX:-}" ] || [ -n "$(win_qt_archive)" ]; }

# The Qt for Windows: QT_WINDOWS_PREFIX, else a copy unpacked into the build folder from the
# prepared archive. The copy is unpacked again whenever the archive's content differs from the one
# it was unpacked from (its SHA-256, kept beside the tree in .unpacked), wherever the archive lies:
# an archive replaced under the same name (a Qt with more modules) is not hidden by the old copy.
# A new copy's files are dated now, so what was built against the old one is built again.
win_find_qt() {
  if [ -n "${QT_WINDOWS_PREFIX:-}" ]; then
    [ -f "$QT_WINDOWS_PREFIX/lib/cmake/Qt6/Qt6Config.cmake" ] ||
      { echo "QT_WINDOWS_PREFIX=$QT_WINDOWS_PREFIX holds no Qt 6" >&2; return 1; }
    return 0
  fi
  local archive
  archive=$(win_qt_archive)
  if [ -z "$archive" ]; then
    echo "no Qt for Windows: set QT_WINDOWS_PREFIX (tools/windows-qt PREFIX builds one)" >&2
    return 1
  fi
  if [ ! -r "$archive" ]; then
    echo "the Qt for Windows archive $archive cannot be read" >&2
    return 1
  fi
  QT_WINDOWS_PREFIX=$win_build/qt
  local stamp sum
  stamp=$QT_WINDOWS_PREFIX/.unpacked
  sum=$(sha256sum <"$archive" | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(head -1 "$stamp")" != "$sum" ]; then
    [ -f "$stamp" ] && echo "the Qt for Windows archive changed: unpacking it again" >&2
    rm -rf "$QT_WINDOWS_PREFIX"
    mkdir -p "$QT_WINDOWS_PREFIX"
    # the stamp comes last: an unpack cut short is done again next time
    tar xJf "$archive" --strip-components=1 --touch -C "$QT_WINDOWS_PREFIX" ||
      { echo "could not unpack $archive" >&2; return 1; }
    printf '%s\n%s\n' "$sum" "$(realpath "$archive")" >"$stamp"
  fi
  export QT_WINDOWS_PREFIX
}

# Re-runs the calling script in a private mount namespace whose /dev holds no serial device (only
# what wine, Xvfb and pseudo-terminals need), so that neither wine's own port detection nor a
# mistake can reach this machine's serial ports. Needs root; without it the registry mapping
# (win_map_ports) is the only guard.
win_isolate() {
  [ "${SERIVOX_WINDOWS_ISOLATED:-}" = 1 ] && return 0
  [ "$(id -u)" -eq 0 ] || return 0
  SERIVOX_WINDOWS_ISOLATED=1 exec unshare -m "$0" "$@"
}
win_isolated_dev() {
  [ "${SERIVOX_WINDOWS_ISOLATED:-}" = 1 ] || return 0
  mount --make-rprivate /
  local old
  old=$(mktemp -d)
  mount --bind /dev "$old"
  mount -t tmpfs -o mode=755 serivox-dev /dev
  local node
  for node in null zero full random urandom tty; do
    [ -e "$old/$node" ] || continue
    touch "/dev/$node"
    mount --bind "$old/$node" "/dev/$node"
  done
  mkdir /dev/pts /dev/shm
  # pseudo-terminals of this namespace's own
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620 serivox-pts /dev/pts
  ln -s pts/ptmx /dev/ptmx
  mount --bind "$old/shm" /dev/shm
  ln -s /proc/self/fd /dev/fd
  ln -s /proc/self/fd/0 /dev/stdin
  ln -s /proc/self/fd/1 /dev/stdout
  ln -s /proc/self/fd/2 /dev/stderr
  umount -l "$old"
  rmdir "$old"
}

# wine in its own prefix under the build folder, quiet, 64-bit, finding the Qt and compiler DLLs
# for programs run from the build folder.
win_wine_env() {
  export WINEPREFIX=$win_build/wineprefix WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  local path dir
  path=$(winepath_of "$QT_WINDOWS_PREFIX/bin")
  for dir in "${win_mingw_dlls[@]}"; do path+=";$(winepath_of "$dir")"; done
  export WINEPATH=$path
}
winepath_of() { printf 'Z:%s' "${1//\//\\}"; }

# Creates the prefix when missing. Then maps the COM names as told ("COM1=/dev/pts/4",
# "COM12=/dev/pts/7" ...) in one registry import and takes every other name of COM1..COM256 away
# (a pool mapped before leaves none behind). Wine lists a name mapped to nothing as a port, but
# without one it maps the name to a serial device of this machine that it finds: outside the
# private /dev (not root) the other names are mapped to nothing instead, and stops the prefix's wineserver so that the next program sees
# the mapping: call it before the first program that may open a port, and again for new ptys.
# win_mapped_ports then holds the names mapped to a device, in the order told.
win_map_ports() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  local n value mapping last=256 reg name
  win_mapped_ports=()
  for mapping in "$@"; do
    name=${mapping%%=*}
    if [[ ! $name =~ ^COM([1-9][0-9]{0,2})$ ]] || [ "${BASH_REMATCH[1]}" -gt 256 ]; then
      echo "win_map_ports: '$mapping' names no COM1..COM256" >&2
      return 1
    fi
    [ -n "${mapping#*=}" ] && win_mapped_ports+=("$name")
  done
  reg=$(mktemp --suffix=.reg)
  printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n' >"$reg"
  for n in $(seq 1 "$last"); do
    value=""
    for mapping in "$@"; do
      [ "${mapping%%=*}" = "COM$n" ] && value=${mapping#*=}
    done
    if [ -n "$value" ] || [ "${SERIVOX_WINDOWS_ISOLATED:-}" != 1 ]; then
      printf '"COM%d"="%s"\n' "$n" "$value" >>"$reg"
    else
      printf '"COM%d"=-\n' "$n" >>"$reg"
    fi
  done
  rm -f "$WINEPREFIX"/dosdevices/com[0-9]*  # made again from the mapping
  wine regedit /S "$(winepath_of "$reg")" >/dev/null 2>&1
  rm -f "$reg"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
