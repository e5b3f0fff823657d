# Shared by scripts/run and scripts/test: set-up, configure and build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 4)"

"$root/scripts/setup"

build_linux() {
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTREL_WERROR=ON "$@" >/dev/null
  cmake --build "$root/build" -j "$jobs"
}
