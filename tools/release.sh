#!/usr/bin/env bash
# Makes every package of this commit into dist/: the Windows zips (64-bit
# and 32-bit), the Linux tarball and .deb, and SHA256SUMS. Two runs of one
# commit, in any folders and at any times, give byte-identical packages.
#
#   tools/release.sh [--page FILE] [--windows DIR_X86_64 DIR_I686] [BUILD_ROOT]
#
# BUILD_ROOT: where to build (build-release). --page: carry this
# tessivar.html, built by this commit, instead of building it again.
# --windows: package the Windows executables of these build folders (made
# from this source folder, with -DCMAKE_BUILD_TYPE=Release) instead of
# building them again.
set -euo pipefail
cd "$(dirname "$0")/.."
page="" win64="" win32=""
while (($#)); do
  case $1 in
    --page) page=$(realpath "$2"); shift 2 ;;
    --windows) win64=$(realpath "$2") win32=$(realpath "$3"); shift 3 ;;
    -*) echo "release.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
root=$(realpath -m "${1:-build-release}")
jobs=$(nproc)
# The commit's own time stands for every time in the packages.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export TZ=UTC LC_ALL=C.UTF-8
umask 022

rm -rf dist
mkdir -p dist "$root"

# The page carries fflate, as web/package-lock.json pins it.
if [ -z "$page" ] && [ ! -d web/node_modules/fflate ]; then
  npm ci --prefix web --no-audit --no-fund
fi

# Linux: the tools, the page (which every package carries), the man pages.
if [ -n "$page" ]; then
  cmake -S . -B "$root/linux" -DCMAKE_BUILD_TYPE=Release -DTESSIVAR_TESTS=OFF -DTESSIVAR_PAGE=OFF -DTESSIVAR_REQUIRE_IMPORT=ON \
    -DTESSIVAR_RELEASE_PAGE="$page"
else
  cmake -S . -B "$root/linux" -DCMAKE_BUILD_TYPE=Release -DTESSIVAR_TESTS=OFF -DTESSIVAR_REQUIRE_IMPORT=ON
  page="$root/linux/page/tessivar.html"
fi
cmake --build "$root/linux" -j"$jobs"
test -f "$page" || { echo "release.sh: the page was not built (is Emscripten installed?)" >&2; exit 1; }
(cd "$root/linux" && cpack -G "TGZ;DEB" -B "$root/linux/packages")

# Windows, both architectures, with the same page.
for arch in x86_64 i686; do
  dir="$root/win-$arch"
  if [ "$arch" = x86_64 ] && [ -n "$win64" ]; then dir=$win64; fi
  if [ "$arch" = i686 ] && [ -n "$win32" ]; then dir=$win32; fi
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" -DCMAKE_BUILD_TYPE=Release -DTESSIVAR_REQUIRE_IMPORT=ON \
    -DTESSIVAR_RELEASE_PAGE="$page"
  cmake --build "$dir" -j"$jobs" --target tessivar sdbtool
  rm -rf "$dir/packages"
  (cd "$dir" && cpack -G ZIP -B "$dir/packages")
done

find "$root/linux/packages" "${win64:-$root/win-x86_64}/packages" "${win32:-$root/win-i686}/packages" -maxdepth 1 \
  -type f \( -name '*.zip' -o -name '*.tar.gz' -o -name '*.deb' \) -exec cp {} dist/ \;
(cd dist && sha256sum -- *.zip *.tar.gz *.deb > SHA256SUMS)
ls -l dist
