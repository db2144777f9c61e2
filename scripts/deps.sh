#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the programs need.
# Idempotent: packages already installed are skipped, and nothing asks a question.
set -euo pipefail

packages=(
  # build tools
  build-essential g++ cmake ninja-build pkg-config git clang-format-14
  # the fuzz targets (libFuzzer; clang-14 cannot compile std::source_location) and
  # clang-16's llvm-symbolizer, which names a finding's stack
  clang-16 libclang-rt-16-dev llvm-16
  # window, input and rendering
  libsdl2-dev libegl-dev libgl-dev libegl1-mesa-dev libgl1-mesa-dri libgbm-dev mesa-utils-bin
  # a real X display for the window test
  xvfb
  # sound and voice
  libopenal-dev libopenal1 libspeex-dev libspeexdsp-dev
  # physics, network, scripting, files
  libbullet-dev libbullet-extras-dev libenet-dev liblua5.4-dev libtinyxml2-dev
  zlib1g-dev libpng-dev libsqlite3-dev sqlite3 libfreetype-dev fonts-dejavu-core
  # video into textures
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # USB HID machines
  libhidapi-dev
  # menus
  libimgui-dev
  # tests and benchmarks (openssl checks our RSA output)
  libgtest-dev libgmock-dev libbenchmark-dev openssl libssl-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all ${#packages[@]} packages are installed"
  exit 0
fi

echo "deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
