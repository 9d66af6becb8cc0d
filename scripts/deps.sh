# Sourced by scripts/play and scripts/test: makes sure the Debian packages the project needs are here.
# Installs them with apt-get when run as root, through sudo when it is available, and otherwise prints
# the exact install line and stops.

ZOZI_PACKAGES=(
  cmake ninja-build g++ pkg-config clang-format
  libsdl2-dev libgles-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libcairo2-dev librsvg2-dev libfontconfig-dev nlohmann-json3-dev
  fonts-liberation2 fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libboost-system-dev libssl-dev openssl
  xvfb xdotool imagemagick x11-utils librsvg2-bin desktop-file-utils
  vde2 iproute2 iputils-ping
  prometheus docker.io systemd
  redis-server redis-sentinel libhiredis-dev nginx-light curl
)

# The web bundle and its tests: Emscripten, Chromium for Playwright, Node.js with npm, rsvg-convert for
# the app icons, qrencode for the phone's address as a QR code. npm comes with
# some Node.js builds (NodeSource's conflicts with Debian's npm package), so it is asked for only when
# no npm is on the PATH.
ZOZI_WEB_PACKAGES=(emscripten chromium nodejs librsvg2-bin qrencode)

zozi_install_web_packages() {
  local web=("${ZOZI_WEB_PACKAGES[@]}")
  command -v npm >/dev/null 2>&1 || web+=(npm)
  zozi_install_packages "${web[@]}"
}

zozi_missing_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]}"
}

zozi_install_packages() {
  local missing
  missing=$(zozi_missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "Installing Debian packages: $missing"
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
  if [ "$(id -u)" -eq 0 ]; then
    "${apt[@]}" update -qq && "${apt[@]}" install -y -qq $missing
  elif command -v sudo >/dev/null 2>&1; then
    sudo "${apt[@]}" update -qq && sudo "${apt[@]}" install -y -qq $missing
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    exit 1
  fi
}
