#!/usr/bin/env bash
# Builds the Debian package of the program from the release build (build/):
#   scripts/package.sh        -> build/vuridev_<version>_<arch>.deb
# Install it with: sudo apt install ./build/vuridev_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset release >/dev/null
# Only what the installation takes; the tests and benchmarks stay unbuilt.
cmake --build --preset release -j "$(nproc)" --target vuridev vuridev-hdphoto vuridev-jxl samples handyfotos sounds icons
# Leftovers of an earlier run would otherwise be reported as this run's package.
rm -f build/vuridev_*.deb
(cd build && cpack -G DEB)
package=$(ls build/vuridev_*.deb)
echo "package: $package"
