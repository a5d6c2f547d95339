#!/bin/sh
# check_deb_machine.sh ARCH PACKAGE.deb: the package says ARCH in its
# Architecture field, and readelf -h names ARCH's machine in every ELF file
# it holds (a cross build that picked up one host object fails here).
set -eu
arch=$1
deb=$2

case "$arch" in
  arm64) machine="AArch64" ;;
  armhf) machine="ARM" ;;
  amd64) machine="Advanced Micro Devices X86-64" ;;
  *) echo "check_deb_machine: no machine known for $arch" >&2; exit 2 ;;
esac

field=$(dpkg-deb -f "$deb" Architecture)
if [ "$field" != "$arch" ]; then
  echo "check_deb_machine: $deb: Architecture is $field, not $arch" >&2
  exit 1
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"

elves=0
bad=0
for file in $(find "$tree" -type f); do
  # Only ELF files: their first four bytes are 0x7f "ELF".
  [ "$(head -c4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
  elves=$((elves + 1))
  found=$(readelf -h "$file" | sed -n 's/^ *Machine: *//p')
  if [ "$found" != "$machine" ]; then
    echo "check_deb_machine: ${file#"$tree"}: machine $found, not $machine" >&2
    bad=1
  fi
done

if [ "$elves" -eq 0 ]; then
  echo "check_deb_machine: $deb holds no ELF file" >&2
  exit 1
fi
[ "$bad" -eq 0 ] || exit 1
echo "check_deb_machine: $deb: Architecture $arch, $elves ELF files for $machine"
