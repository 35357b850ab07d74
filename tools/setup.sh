# Shared set-up of ./run and ./test; source it, do not run it.
#
#   kurvalin_install_packages [--no-test]
#                               installs the Debian packages that are missing: those of
#                               KURVALIN_PACKAGES and, unless --no-test, KURVALIN_TEST_PACKAGES
#                               (apt-get update only when one is missing)
#   kurvalin_build DIR ARGS...  configures DIR with the given CMake arguments and builds it;
#                               the window, the tests, the benchmarks and the tools are built
#                               unless ARGS turn them off, whatever DIR's cache says
#
# The caller sets "set -euo pipefail" and works in the repository's top folder.
#
# The two lists below are the only place the packages are named; the README points here.

# What building and running the programs needs.
KURVALIN_PACKAGES=(g++ cmake make qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic
    nlohmann-json3-dev fonts-dejavu-extra qt6-wayland)

# What the tests, the benchmarks and the format check need besides.
KURVALIN_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev librsvg2-bin netpbm
    desktop-file-utils appstream clang-format python3-scipy python3-mpmath parallel
    clang libclang-rt-14-dev llvm-14)

kurvalin_install_packages() {
    local wanted=("${KURVALIN_PACKAGES[@]}")
    if [[ "${1:-}" != --no-test ]]; then
        wanted+=("${KURVALIN_TEST_PACKAGES[@]}")
    fi
    local missing=() package
    for package in "${wanted[@]}"; do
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
    # build/ is shared by ./run (programs only) and ./test (everything): each states what
    # it wants, the later arguments winning.
    cmake -S . -B "$dir" -DKURVALIN_BUILD_GUI=ON -DKURVALIN_BUILD_TESTS=ON \
        -DKURVALIN_BUILD_BENCHMARKS=ON -DKURVALIN_BUILD_TOOLS=ON "$@"
    cmake --build "$dir" -j"$(nproc)"
}
