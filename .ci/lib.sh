# What the steps of .ci/run share. Sourced, from the repository's root.
set -euo pipefail

jobs=$(nproc)
sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
# ccache for every build but the two whose packages are compared.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# What every build here must have, where a newcomer's build may go without:
# sdbtool import needs nlohmann-json.
required=(-DTESSIVAR_REQUIRE_IMPORT=ON)

say() { printf '\n--- %s\n' "$*"; }

# Folders made for a step go when the step ends, however it ends.
temporaries=()
cleanup() { ((${#temporaries[@]})) && rm -rf "${temporaries[@]}"; return 0; }
trap cleanup EXIT
temporary() { local d; d=$(mktemp -d); temporaries+=("$d"); printf '%s\n' "$d"; }

version=$(sed -n 's/^project(tessivar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# The build of the native tools, the page and the tests: the README's test
# command, with ccache and a job count.
native_build() {
  cmake -S . -B build "${launcher[@]}" "${required[@]}" >/dev/null
  cmake --build build -j"$jobs"
}
