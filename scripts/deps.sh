# Debian packages the build, the program and the tests need; sourced by scripts/run and scripts/test.
ZOL_PACKAGES=(
  cmake make g++ pkg-config python3
  qt6-base-dev libjpeg62-turbo-dev libjpeg-turbo-progs
  libxcb1-dev libxcb-keysyms1-dev libxcb-shm0-dev
  libgtest-dev libbenchmark-dev
  xvfb xdotool xclip x11-utils x11-xserver-utils openbox trayer
  cups cups-client cups-bsd printer-driver-cups-pdf
  qpdf poppler-utils imagemagick fonts-ipafont-gothic locales libc-l10n
  dpkg-dev file lintian appstream desktop-file-utils man-db
  qt6-translations-l10n qt6-qpa-plugins
  dbus libglib2.0-bin
)

zol_as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whatever of the list is missing; quiet and quick when everything is there.
zol_install_deps() {
  local missing=()
  local p
  for p in "${ZOL_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    zol_as_root apt-get update -q || true
    zol_as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Builds the program, the tests and the benchmarks into build/.
zol_build() {
  local root="$1"
  local launcher=()
  # A compiler cache, when the machine has one, makes rebuilds of several checkouts cheap.
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$root/build" -j"$(nproc)"
}
