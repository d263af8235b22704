#!/usr/bin/env bash
# Makes every package of this commit into dist/: the Windows zips (64-bit
# and 32-bit), the Linux tarball and .deb, and SHA256SUMS. Two runs of one
# commit, in any folders and at any times, give byte-identical packages.
#
#   tools/release.sh [BUILD_ROOT]    (BUILD_ROOT: where to build; build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build-release}")
# The commit's own time stands for every time in the packages.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export TZ=UTC LC_ALL=C.UTF-8
umask 022

rm -rf dist
mkdir -p dist "$root"

# Linux: the tools, the page (which every package carries), the man pages.
cmake -S . -B "$root/linux" -DCMAKE_BUILD_TYPE=Release -DTESSIVAR_TESTS=OFF
cmake --build "$root/linux" -j
page="$root/linux/page/tessivar.html"
test -f "$page" || { echo "release.sh: the page was not built (is Emscripten installed?)" >&2; exit 1; }
(cd "$root/linux" && cpack -G "TGZ;DEB" -B "$root/linux/packages")

# Windows, both architectures, with the same page.
for arch in x86_64 i686; do
  dir="$root/win-$arch"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DTESSIVAR_RELEASE_PAGE="$page"
  cmake --build "$dir" -j --target tessivar sdbtool
  (cd "$dir" && cpack -G ZIP -B "$dir/packages")
done

for dir in "$root/linux" "$root/win-x86_64" "$root/win-i686"; do
  find "$dir/packages" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.tar.gz' -o -name '*.deb' \) -exec cp {} dist/ \;
done
(cd dist && sha256sum -- *.zip *.tar.gz *.deb > SHA256SUMS)
ls -l dist
