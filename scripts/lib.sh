# Shared by the scripts: the package lists and the build steps.
# libqt6network6 carries Qt's TLS backends (plugins/tls, OpenSSL's among them)
# and pulls in libssl3: without it https:// hosts cannot be reached.
# libsqlite3-dev: the headers of the SQLite library the odds history uses;
# libqt6sql6-sqlite: Qt's SQLite driver, through which the history's tests look
# into the files from outside;
# libfontconfig-dev: the program starts fontconfig itself, ahead of Qt;
# qt6-charts-dev: its charts (its CMake package needs Qt OpenGL's, which the
# Debian package does not pull in).
VANTREL_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev
                  libqt6svg6 libqt6network6 qt6-qpa-plugins fonts-dejavu-core fonts-liberation2
                  qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite libsqlite3-dev libfontconfig-dev)
# openssl: the TLS tests make their CA and certificates with it as they run.
# dbus-daemon: the notification tests run a private session bus; sqlite3: the
# history's documented queries are run as written; python3: the benchmark
# report's verdicts are tested.
VANTREL_TEST_PACKAGES=(xvfb xauth xdotool imagemagick openssl dbus-daemon sqlite3 python3)
# scripts/run-demo --tls makes a throwaway CA and certificate with it.
VANTREL_TLS_DEMO_PACKAGES=(openssl)
# scripts/package: librsvg2-bin renders the icon's PNG sizes; dpkg-dev and file let
# CPack compute the dependencies (dpkg-shlibdeps); the rest check the package.
VANTREL_PACKAGE_PACKAGES=(librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream)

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
