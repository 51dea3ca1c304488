# Debian packages the build, the program and the tests need; sourced by scripts/run and scripts/test.
# The lists are those of the release this machine runs, or of ZOL_CODENAME when set (the
# release of a root being made, see scripts/release.sh).
ZOL_CODENAME="${ZOL_CODENAME:-$(. /etc/os-release 2>/dev/null; echo "${VERSION_CODENAME:-bookworm}")}"
ZOL_PACKAGES=(
  cmake make g++ pkg-config python3
  qt6-base-dev libcups2-dev libjpeg62-turbo-dev libjpeg-turbo-progs
  libxcb1-dev libxcb-keysyms1-dev libxcb-shm0-dev
  libgtest-dev libbenchmark-dev
  xvfb xdotool xclip x11-utils x11-xserver-utils openbox tint2
  cups cups-client cups-bsd printer-driver-cups-pdf
  qpdf poppler-utils imagemagick fonts-ipafont-gothic locales libc-l10n
  dpkg-dev file lintian appstream desktop-file-utils man-db
  qt6-translations-l10n qt6-qpa-plugins
  dbus libglib2.0-bin
  xfconf python3-gi at-spi2-core
  libwayland-dev qt6-wayland zlib1g-dev qt6-wayland-dev libpng-dev libdeflate-dev
)

# The headless Wayland desktops of the end-to-end tests (scripts/test installs them):
# sway with the wlroots portal, KWin with the KDE portal and Plasma's window decoration
# (Breeze: title bars, and the shadow KWin's window pictures may carry), GNOME Shell with the
# GNOME portal, and the independent Wayland clients the tests check with.
ZOL_WAYLAND_TEST_PACKAGES=(
  sway xwayland xdg-desktop-portal xdg-desktop-portal-wlr pipewire pipewire-bin grim wl-clipboard wtype
  kwin-wayland xdg-desktop-portal-kde kwin-style-breeze
  gnome-shell xdg-desktop-portal-gnome python3-gi at-spi2-core
)
# KDE's service cache tool and global shortcut daemon: KDE Frameworks 5 beside Plasma 5
# (Debian 12), Frameworks 6 beside Plasma 6 (later releases).
if [ "$ZOL_CODENAME" = bookworm ]; then
  ZOL_WAYLAND_TEST_PACKAGES+=(qtwayland5 libkf5service-bin libkf5globalaccel-bin)
else
  ZOL_WAYLAND_TEST_PACKAGES+=(libkf6service-bin kglobalacceld)
fi

# The compositing X11 window manager of the end-to-end tests (scripts/test installs it):
# Xfce's xfwm4, on which a new window reaches the screen only when it next composites it.
# pyflakes: the check of the e2e files' names (tests/source/check_e2e_imports.py).
# Xorg with the dummy driver: X11 desktops of several RandR monitors (tests/e2e/x_server.py).
ZOL_X11_TEST_PACKAGES=(xfwm4 python3-pyflakes xserver-xorg-core xserver-xorg-video-dummy)

# What scripts/fuzz needs on top: clang with its sanitizer and libFuzzer runtimes.
ZOL_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

zol_as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the build's packages and those given; quiet and quick when everything is there.
zol_install_deps() {
  zol_install_packages "${ZOL_PACKAGES[@]}" "$@"
}

# Installs whatever of the packages given is missing.
zol_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    zol_as_root apt-get update -q || true
    zol_as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Builds the program, the tests and the benchmarks into build/ (or the folder given, with
# extra CMake options after it).
zol_build() {
  local root="$1" dir="${2:-build}"
  local options=("${@:3}")
  local launcher=()
  # A compiler cache, when the machine has one, makes rebuilds of several checkouts cheap.
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${options[@]}" >/dev/null
  cmake --build "$root/$dir" -j"$(nproc)"
}

# Sanitizer settings for running a sanitized build: any report ends the program with an
# error; leaks are checked at exit, with only known leaks of system libraries suppressed
# (tests/sanitizer/lsan.supp). End-to-end desktops send reports to their log folder and
# fail the test when one is there (tests/e2e/desktop.py).
zol_sanitizer_env() {
  local root="$1"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=86:detect_stack_use_after_return=0:check_initialization_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0:exitcode=86"
}
