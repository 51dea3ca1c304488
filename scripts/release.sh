# Runs a command in a root of another Debian release (trixie, forky, ...) with this
# checkout copied into it; sourced by scripts/test for --release.
#
# The root is made with mmdebstrap from the mirror this machine's apt uses, with every
# package of scripts/deps.sh already in it, and kept in $ZOL_ROOTS (/var/cache/zol-roots)
# between runs. It is made anew when the release has moved on (its index carries another
# date than the one the root was made from); downloaded packages are kept beside the roots,
# so a new root fetches only what changed. A testing index past its Valid-Until date is
# accepted: the archive's snapshot of testing may be old, and it is still testing.
#
# The command runs as root inside the root, in namespaces of its own: its own /tmp, /run
# and network (loopback only), so its X displays, buses, print spoolers and ports never
# meet the host's or another root's, and everything it started ends with it.

ZOL_ROOTS="${ZOL_ROOTS:-/var/cache/zol-roots}"
ZOL_CHECKOUT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The first http(s) URI of this machine's Debian archive (deb822 or one-line sources).
zol_mirror() {
  local uri
  uri="$(grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null \
         | awk '{print $2}' | grep -v -- '-security' | head -1)"
  if [ -z "$uri" ]; then
    uri="$(grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
           | awk '{for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) {print $i; exit}}' \
           | grep -v -- '-security' | head -1)"
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

# The Date line of the release's index on the mirror, or nothing when it cannot be read.
zol_release_date() {
  local release="$1" mirror="$2"
  curl -fsSL --max-time 30 "$mirror/dists/$release/InRelease" 2>/dev/null \
    | sed -n 's/^Date: //p' | head -1
}

# Makes (or keeps) the root of the release; prints its path.
zol_release_root() {
  local release="$1"
  local mirror root stamp date packages
  zol_install_packages curl iproute2 >&2
  mirror="$(zol_mirror)"
  root="$ZOL_ROOTS/$release"
  stamp="$ZOL_ROOTS/$release.made-from"
  date="$(zol_release_date "$release" "$mirror")"
  if [ -z "$date" ] && [ ! -f "$stamp" ]; then
    echo "No index of Debian '$release' at $mirror (is the release name right?)" >&2
    return 1
  fi
  if [ -f "$stamp" ] && [ -x "$root/usr/bin/apt-get" ] \
     && { [ -z "$date" ] || [ "$(cat "$stamp")" = "$date" ]; }; then
    echo "$root"
    return 0
  fi
  zol_install_packages mmdebstrap >&2
  packages="$(ZOL_CODENAME="$release" bash -c '. "$1/scripts/deps.sh" && printf "%s," \
              ca-certificates apt-utils "${ZOL_PACKAGES[@]}" \
              "${ZOL_WAYLAND_TEST_PACKAGES[@]}" "${ZOL_X11_TEST_PACKAGES[@]}"' -- "$ZOL_CHECKOUT")"
  echo "Making a root of Debian $release (index of $date) in $root" >&2
  mkdir -p "$ZOL_ROOTS/archives-$release"
  rm -rf "$root.new"
  zol_as_root mmdebstrap --variant=apt --components=main --include="${packages%,}" \
    --aptopt='Acquire::Check-Valid-Until "false"' \
    --skip=download/empty --skip=essential/unlink \
    --setup-hook='mkdir -p "$1"/var/cache/apt/archives' \
    --setup-hook="sync-in $ZOL_ROOTS/archives-$release /var/cache/apt/archives" \
    --customize-hook="sync-out /var/cache/apt/archives $ZOL_ROOTS/archives-$release" \
    "$release" "$root.new" "$mirror" >&2
  rm -rf "$root"
  mv "$root.new" "$root"
  echo "$date" > "$stamp"
  echo "$root"
}

# Copies the checkout (tracked and new files, as git sees them) to /zol in the root; the
# build folders there stay, so a second run builds only what changed.
zol_release_sync() {
  local checkout="$1" root="$2"
  zol_install_packages rsync >&2
  mkdir -p "$root/zol"
  (cd "$checkout" && git ls-files -z --cached --others --exclude-standard) \
    | rsync -a --from0 --files-from=- "$checkout/" "$root/zol/"
  # rsync --files-from never deletes: drop what the checkout no longer has.
  (cd "$root/zol" && find . -path './build*' -prune -o -type f -print0) \
    | while IFS= read -r -d '' f; do
        [ -e "$checkout/$f" ] || rm -f "$root/zol/$f"
      done
}

# The root of the release (made or kept, see zol_release_root) with the checkout copied in
# and every package of the lists installed; prints its path.
zol_release_prepare() {
  local release="$1" checkout="$2" root
  root="$(zol_release_root "$release")"
  zol_release_sync "$checkout" "$root"
  # Packages added to the lists since the root was made come in first, with the network.
  ZOL_RELEASE_NET=1 zol_release_exec "$root" bash -c '. scripts/deps.sh && \
    zol_install_deps "${ZOL_WAYLAND_TEST_PACKAGES[@]}" "${ZOL_X11_TEST_PACKAGES[@]}"' >&2
  echo "$root"
}

# Runs the command (words) inside the root, at /zol, in namespaces of its own; with
# ZOL_RELEASE_NET=1 it keeps the host's network (for apt).
zol_release_exec() {
  local root="$1"
  shift
  local net=(--net)
  [ "${ZOL_RELEASE_NET:-0}" = 1 ] && net=()
  zol_as_root unshare --mount --pid --fork --kill-child --ipc --uts "${net[@]}" -- \
    /bin/bash -s -- "$root" "$@" <<'INSIDE'
set -euo pipefail
root="$1"
shift
mount --make-rprivate /
ip link set lo up 2>/dev/null || true
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount -t tmpfs -o mode=755 tmpfs "$root/run"
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# This shell stays as the first process of the namespace: it reaps what the tests leave
# behind, so no finished program lingers as a zombie that looks alive to a test.
chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" \
  /bin/bash -c 'cd /zol && exec "$@"' -- "$@" &
wait $!
INSIDE
}

# Installs the package with apt-get on a fresh root of the release (nothing but apt in it,
# made for this and thrown away; downloads come from the kept archive where they can) and
# runs the installed program once: it must tell the package's version.
zol_release_install_check() {
  local release="$1" deb="$2"
  local mirror version
  mirror="$(zol_mirror)"
  version="$(dpkg-deb -f "$deb" Version)"
  zol_install_packages mmdebstrap >&2
  mkdir -p "$ZOL_ROOTS/archives-$release"
  echo "Installing $(basename "$deb") on a fresh root of Debian $release"
  zol_as_root mmdebstrap --variant=apt --components=main \
    --aptopt='Acquire::Check-Valid-Until "false"' \
    --skip=download/empty --skip=essential/unlink \
    --setup-hook='mkdir -p "$1"/var/cache/apt/archives' \
    --setup-hook="sync-in $ZOL_ROOTS/archives-$release /var/cache/apt/archives" \
    --customize-hook="copy-in $deb /tmp" \
    --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/$(basename "$deb")" \
    --customize-hook="chroot \"\$1\" dpkg-query -W -f '\${Status}\\n' zol-screenshot" \
    --customize-hook="chroot \"\$1\" sh -c 'test \"\$(zol-screenshot --version)\" = \"zol-screenshot ${version%-*}\"'" \
    --customize-hook="sync-out /var/cache/apt/archives $ZOL_ROOTS/archives-$release" \
    "$release" /dev/null "$mirror"
  echo "Installed and ran on a fresh root of Debian $release: $(basename "$deb")"
}
