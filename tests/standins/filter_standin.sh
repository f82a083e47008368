# Drives the filter side's stand-in from a test script; source it. The caller defines fail().
#   filter_standin_start <wine> <filter_standin.exe> <folder> [stand-in arguments...]
# starts the stand-in reading its commands from a pipe kept open on descriptor 3 and waits for
# "ready"; its output goes to <folder>/standin.out and its process id to $standin_pid.
# filter_standin_command <text> sends one command and prints the stand-in's answer;
# filter_standin_stop asks it to quit and waits.
standin_pid=''

filter_standin_start() {
  local wine=$1 exe=$2 folder=$3
  shift 3
  _standin_out=$folder/standin.out
  mkfifo "$folder/commands"
  exec 3<>"$folder/commands"
  "$wine" "$exe" "$@" <"$folder/commands" >"$_standin_out" 2>&1 &
  standin_pid=$!
  for _ in $(seq 100); do grep -q ready "$_standin_out" 2>/dev/null && break; sleep 0.1; done
  grep -q ready "$_standin_out" || fail "the filter stand-in did not start: $(cat "$_standin_out")"
}

filter_standin_command() {
  local lines
  lines=$(wc -l <"$_standin_out")
  echo "$1" >&3
  for _ in $(seq 100); do
    [ "$(wc -l <"$_standin_out")" -gt "$lines" ] && { tail -n 1 "$_standin_out" | tr -d '\r'; return 0; }
    sleep 0.1
  done
  fail "no answer to '$1'"
}

filter_standin_stop() {
  [ -n "$standin_pid" ] || return 0
  echo quit >&3
  wait "$standin_pid" 2>/dev/null
  standin_pid=''
}
