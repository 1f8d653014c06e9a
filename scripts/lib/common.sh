# Shared by the scripts: the Debian packages the project needs and the configure-and-build step.

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Packages to build and run the configurator.
build_packages=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev fonts-liberation2)
# Packages the test suite needs on top: metadata validators and the real protocol peers.
test_packages=(desktop-file-utils appstream python3-serial ser2net)
# Packages to build the Debian package and check it.
package_packages=(debhelper dpkg-dev lintian)

# ensure_packages PKG...: installs what is missing (as root), else prints the command and stops.
ensure_packages() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# configure_and_build DIR [CMAKE ARGS...]
configure_and_build() {
    local dir=$1
    shift
    cmake -S "$root_dir" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir"
}
