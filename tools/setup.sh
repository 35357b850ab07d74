# Shared set-up of ./run and ./test; source it, do not run it.
#
#   kurvalin_install_packages   installs the Debian packages that are missing
#                               (apt-get update only when one is missing)
#   kurvalin_build DIR ARGS...  configures DIR with the given CMake arguments and builds it
#
# The caller sets "set -euo pipefail" and works in the repository's top folder.

KURVALIN_PACKAGES=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev
    librsvg2-bin netpbm qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic
    desktop-file-utils appstream python3-mpmath clang libclang-rt-14-dev llvm-14)

kurvalin_install_packages() {
    local missing=() package
    for package in "${KURVALIN_PACKAGES[@]}"; do
        if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)" != "install ok installed" ]]; then
            missing+=("$package")
        fi
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    local sudo=()
    if ((EUID != 0)); then
        sudo=(sudo)
    fi
    echo "インストールします: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

kurvalin_build() {
    local dir="$1"
    shift
    cmake -S . -B "$dir" "$@"
    cmake --build "$dir" -j"$(nproc)"
}
