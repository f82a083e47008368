# Runs the relay's stand-in (relay_standin.cpp) for a test script that starts sevrik's background
# instance without the service; source it. The caller defines fail().
#   relay_standin_start <wine> <relay_standin.exe> <winprobe.exe> <folder>
# starts it and waits for "ready"; what it answered goes to <folder>/relay.out.
# relay_standin_stop sets its stop event and waits until it has ended: its pipe is gone then.
relay_pid=''

relay_standin_start() {
  _relay_wine=$1 _relay_probe=$3 _relay_out=$4/relay.out
  "$_relay_wine" "$2" >"$_relay_out" 2>&1 &
  relay_pid=$!
  for _ in $(seq 300); do grep -q ready "$_relay_out" 2>/dev/null && return 0; sleep 0.1; done
  fail "the relay stand-in did not start: $(cat "$_relay_out")"
}

relay_standin_stop() {
  [ -n "$relay_pid" ] || return 0
  "$_relay_wine" "$_relay_probe" set 'Global\KESTROVAN_STANDIN_RELAY_STOP' >/dev/null 2>&1 || kill "$relay_pid" 2>/dev/null
  wait "$relay_pid" 2>/dev/null
  relay_pid=''
}
