# Helpers of the test scripts that run over the installed suite; source it after setting $store
# (the user's data folder).

wait_for() { # seconds, then a shell condition, evaluated afresh each time
  local limit=$1 condition=$2
  for _ in $(seq $((limit * 10))); do eval "$condition" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

sql() { # SQL, arguments: the rows of the user's reg.db
  python3 - "$store/reg.db" "$@" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
rows = db.execute(sys.argv[2], sys.argv[3:]).fetchall()
db.commit()
for row in rows:
    print("|".join(str(v) for v in row))
PY
}
