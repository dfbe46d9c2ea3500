#!/usr/bin/env bash
# ./hrpay.sh run [program options]   install what is missing, build, start the program
# ./hrpay.sh test                    install what is missing, build, run every test
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${HRPAY_BUILD:-$root/build}"

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools
          libsqlcipher-dev sqlcipher libsodium-dev libssl-dev libzip-dev libisal-dev libx11-dev fonts-noto-cjk fonts-wqy-microhei
          qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev poppler-utils python3-openpyxl
          libpq-dev postgresql-15)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# One build folder with the same flags for both commands, so neither rebuilds what the other
# built; `run` builds only the program. A compiler cache is used when one is installed.
configure() {
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHRPAY_WERROR=ON \
          "${launcher[@]}" >/dev/null
}

# A throwaway PostgreSQL cluster for the tests of the server engine: made in a temporary folder by
# an unprivileged user (initdb refuses root), reached only through a Unix socket in that folder,
# stopped and removed when the tests end, passed or failed. The tests find it in HRPAY_TEST_PGHOST.
pg_bin=/usr/lib/postgresql/15/bin
pg_dir=
pg_as=()
stop_test_server() {
    [ -n "$pg_dir" ] || return 0
    "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$pg_dir"
}
start_test_server() {
    pg_dir="$(mktemp -d "${TMPDIR:-/tmp}/hrpay-pg.XXXXXX")"
    trap stop_test_server EXIT
    trap 'exit 130' INT TERM
    if [ "$(id -u)" -eq 0 ]; then
        id -u postgres >/dev/null 2>&1 || { echo "hrpay.sh: no user postgres to run the test server as" >&2; exit 1; }
        chown postgres "$pg_dir"
        pg_as=(runuser -u postgres --)
    fi
    # From inside the folder: the server's user may not enter the folder the script runs in.
    cd "$pg_dir"
    if ! "${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U hrpay --auth=trust -E UTF8 --locale=C.UTF-8 \
             >"$pg_dir/initdb.log" 2>&1 ||
       ! "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -s \
             -o "-c listen_addresses='' -c unix_socket_directories='$pg_dir' -c fsync=off" start; then
        cat "$pg_dir"/*.log >&2 || true
        echo "hrpay.sh: the PostgreSQL test server did not start" >&2
        exit 1
    fi
    cd "$root"
    export HRPAY_TEST_PGHOST="$pg_dir" HRPAY_TEST_PGUSER=hrpay
}

case "${1:-}" in
run)
    shift
    install_missing
    configure
    cmake --build "$build" --parallel "$(nproc)" --target hrpay
    home="${HRPAY_HOME:-$root/home}"
    mkdir -p "$home"
    exec "$build/hrpay" --home "$home" "$@"
    ;;
test)
    install_missing
    configure
    cmake --build "$build" --parallel "$(nproc)"
    export QT_QPA_PLATFORM=offscreen
    start_test_server
    ctest --test-dir "$build" --output-on-failure --timeout 600
    ;;
*)
    echo "usage: $0 run [options] | test" >&2
    exit 2
    ;;
esac
