# Sourced by the soak scripts: starts vmk-crate-sim on a free loopback port and, unless BUSY=0,
# a busy loop that keeps one core occupied; both end with the calling script.
#
#   source scripts/sim-server.sh
#   sim_server_start "$build" [vmk-crate-sim options]   # sets sim_port, sim_log
#   ... run the load against 127.0.0.1:$sim_port ...
#   cat "$sim_log"                                       # the server's log, if wanted

sim_pid=""
busy_pid=""
sim_log=$(mktemp)
sim_port=""

sim_server_cleanup() {
    [ -n "$busy_pid" ] && kill "$busy_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    rm -f "$sim_log"
}
trap sim_server_cleanup EXIT

sim_server_start() {
    local build=$1
    shift
    "$build/platform/sim/vmk-crate-sim" --listen 127.0.0.1:0 "$@" 2>"$sim_log" &
    sim_pid=$!
    for _ in $(seq 50); do
        sim_port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$sim_log" | head -n1)
        [ -n "$sim_port" ] && break
        sleep 0.1
    done
    if [ -z "$sim_port" ]; then
        echo "the crate server did not start" >&2
        cat "$sim_log" >&2
        return 1
    fi
    if [ "${BUSY:-1}" != 0 ]; then
        yes >/dev/null &
        busy_pid=$!
    fi
}
