# Shared by the scripts: the package lists and the build steps.
VANTREL_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev
                  libqt6svg6 qt6-qpa-plugins fonts-dejavu-core fonts-liberation2)
VANTREL_TEST_PACKAGES=(xvfb xauth xdotool imagemagick)

# Installs the packages that are missing; apt-get update only when something is.
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages: ${missing[*]} (run as root, or install them)" >&2
        return 1
    fi
    echo "installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR [CMAKE_ARGS...]
configure_and_build() {
    local build=$1; shift
    cmake -S "$here" -B "$build" -G Ninja "$@"
    cmake --build "$build" -j"$(nproc)"
}
