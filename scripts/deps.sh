#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, but only
# those that are missing. Safe to run again; prints what it installs.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format clang-tidy
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  # the tests' share that hangs or fails: a FUSE file system of our own
  libfuse3-dev fuse3
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libopenjp2-7-dev libtiff-dev libgif-dev
  libraw-dev libjxr-dev libmagickcore-6.q16-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pulseaudio timgm6mb-soundfont
  # xdg-open, outside a desktop of its own, finds a folder's type with file(1)
  xdg-utils file
  fonts-liberation2 libbenchmark-dev libglib2.0-dev
  # Little CMS converts embedded colour profiles to sRGB
  liblcms2-dev
  # the picture facts (date taken, title) are checked against Exiv2 in the tests
  libexiv2-dev
  # the reader's fixtures: Exif tags set with exiftool, profiles from icc-profiles-free
  libimage-exiftool-perl icc-profiles-free
  # the animation fixtures: animated WebP through Pillow's libwebp encoder
  python3-pil
  # HEIC/HEIF and AVIF (with libheif's HEVC and AV1 coders), WebP, JPEG XL
  libheif-dev libwebp-dev libjxl-dev
  # the X screen saver extension, where no desktop service keeps the screen awake
  libxss-dev
  # Wayland desktops: Qt's platform plug-in, and the idle-inhibit protocol
  qt6-wayland libwayland-dev wayland-protocols qt6-base-private-dev
  # the session tests: an X server, Wayland compositors (natively and through
  # XWayland) started for the test, and their screenshots
  xvfb x11-xserver-utils imagemagick weston sway swaybg xwayland grim
  # the installation test checks the Desktop Entry and the AppStream metadata
  desktop-file-utils appstream
  # scripts/package.sh: CPack's Debian packages take their dependencies from dpkg-shlibdeps
  dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all packages present"
  exit 0
fi

echo "deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt=(apt-get)
else
  apt=(sudo apt-get)
fi
export DEBIAN_FRONTEND=noninteractive
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "deps: done"
