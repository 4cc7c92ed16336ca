# Shared steps of the set-up, run and test scripts. Source it; do not run it.
set -euo pipefail

VP_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian 12 packages the build, the tests and the run need.
VP_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-serialport-dev qt6-multimedia-dev qt6-image-formats-plugins
  qcoro-qt6-dev libgl-dev
  libsqlite3-dev libsqlitecpp-dev nlohmann-json3-dev libqrencode-dev libsodium-dev libhttp-parser-dev zlib1g-dev
  libcups2-dev cups cups-client
  fonts-material-design-icons-iconfont
  g++-mingw-w64-x86-64
  chromium
)

vp_log() { printf '==> %s\n' "$*" >&2; }

vp_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

vp_install_packages() {
  local missing=() p
  for p in "${VP_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  if [ "${#missing[@]}" -gt 0 ]; then
    vp_log "installing: ${missing[*]}"
    vp_sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive vp_sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# The font "BeVietnamPro" (OFL) from its npm package, into assets/fonts/.
vp_fetch_fonts() {
  local dest="$VP_ROOT/assets/fonts"
  if ls "$dest"/BeVietnamPro_*.ttf >/dev/null 2>&1; then return 0; fi
  vp_log "fetching the BeVietnamPro font"
  local tmp
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent @expo-google-fonts/be-vietnam-pro >/dev/null && tar xzf ./*.tgz)
  mkdir -p "$dest"
  local w
  for w in 400Regular 400Regular_Italic 500Medium 600SemiBold 700Bold 800ExtraBold; do
    cp "$tmp/package/$w/BeVietnamPro_$w.ttf" "$dest/"
  done
  [ -f "$tmp/package/LICENSE" ] && cp "$tmp/package/LICENSE" "$dest/LICENSE" || true
  rm -rf "$tmp"
}

# vp_build DIR [cmake options...]; VP_JOBS: the parallel jobs (all cores by default).
vp_build() {
  local dir="$1"
  shift
  cmake -S "$VP_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "${VP_JOBS:-$(nproc)}"
}
