# Sourced by the scripts that start Wine: re-runs the calling script with address-space
# randomisation off for it and everything it starts.
# Debian's Wine has no preloader to reserve the fixed low ranges a Windows process needs before
# the Linux loader places anything; with randomisation on, about one start in five thousand finds
# one taken ("failed to map the shared user data") and ends at once with status 1 and no output.
# Where the personality cannot be changed (a sandbox that forbids it) the script runs as it is.
if [ -z "${SENTRAVO_NORAND:-}" ]; then
  export SENTRAVO_NORAND=1
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    exec setarch "$(uname -m)" -R bash "$0" "$@"
  fi
fi
