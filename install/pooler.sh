#!/usr/bin/env bash
# Lays out the PgBouncer of a site in SITE/pooler/: session pooling on
# 127.0.0.1 in front of the PostgreSQL database of PGCONN (a libpq
# connection: host port user dbname [password]), with its own settings, its
# own authentication file and the scripts SITE/pooler/start and stop.
# Called by install/mksite --pooler. Prints the password the site must give
# the pooler (the database's own, or one made here when the database asks
# none). Environment: PGCONN; PGADMIN, a connection that may read pg_authid
# when the site's role may not; POOLER_PORT (default: a free port);
# POOLER_USER (the account that runs it when set up by root; postgres).
#
# The authentication file holds, whenever the server lets us read it, the
# server's own stored SCRAM (or MD5) secret of the role, never the password:
# PgBouncer checks the site with it and passes the same proof on to the
# server. Only when the secret cannot be read but the server wants the
# password does the file hold the password itself. Folder 0700, files 0600.
set -euo pipefail
site="$1"
dir="$site/pooler"
: "${PGCONN:?}"
pgval() { printf '%s\n' "$PGCONN" | tr ' ' '\n' | sed -n "s/^$1=//p" | head -n1; }
user="$(pgval user)"; db="$(pgval dbname)"; pwd="$(pgval password)"
host="$(pgval host)"; port="$(pgval port)"
owner="${POOLER_USER:-postgres}"
[ -n "$user" ] && [ -n "$db" ] || { echo "pooler.sh: la conexión necesita user y dbname" >&2; exit 1; }
command -v pgbouncer >/dev/null || PATH="$PATH:/usr/sbin"
command -v pgbouncer >/dev/null || { echo "pooler.sh: PgBouncer no instalado (install/deps.sh test)" >&2; exit 1; }

# SITE/pooler/ (start, stop, port) stays the installer's; its subfolder
# pgbouncer/ (settings, authentication file, log, pid) belongs to the account
# that runs PgBouncer, and nothing of it is readable by anyone else.
umask 077
cfg="$dir/pgbouncer"
mkdir -p "$cfg"
chmod 700 "$dir" "$cfg"
lport="${POOLER_PORT:-}"
[ -n "$lport" ] || lport="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')"
printf '%s\n' "$lport" > "$dir/port"

# A stored SCRAM secret of a password (ITERATIONS rounds), as the server
# would store it.
scram() {
  /usr/bin/python3 -c '
import base64, hashlib, hmac, os, sys
pw = sys.stdin.buffer.read()
salt, it = os.urandom(16), int(sys.argv[1])
k = hashlib.pbkdf2_hmac("sha256", pw, salt, it)
ck = hmac.new(k, b"Client Key", hashlib.sha256).digest()
sk = hmac.new(k, b"Server Key", hashlib.sha256).digest()
b = lambda x: base64.b64encode(x).decode()
print("SCRAM-SHA-256$%d:%s$%s:%s" % (it, b(salt), b(hashlib.sha256(ck).digest()), b(sk)))' "$1"
}

# The role's stored secret, read by the site's role or by PGADMIN (a role
# that may read pg_authid, when given).
secret="$(echo "SELECT rolpassword FROM pg_authid WHERE rolname=:'rol';" |
  psql -X -A -t -q -v rol="$user" "${PGADMIN:-$PGCONN}" 2>/dev/null || true)"
case "$secret" in
  SCRAM-SHA-256\$*) auth=scram-sha-256 ;;
  md5*) auth=md5 ;;
  *)
    if [ -n "$pwd" ]; then
      # The server keeps a password we cannot read the secret of: the pooler
      # must know the password itself to log in.
      auth=scram-sha-256; secret="$pwd"
    else
      # The server asks no password (trust on loopback): the pooler still
      # asks one of the site, made here and kept only as its secret. The
      # password is 32 random characters (190 bits), which no guessing
      # reaches, so the secret needs no key stretching: 64 rounds instead of
      # the server's 4096 save every request some 15 ms of processor.
      auth=scram-sha-256
      pwd="$(LC_ALL=C tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 32 || true)"
      secret="$(printf '%s' "$pwd" | scram 64)"
    fi ;;
esac
printf '"%s" "%s"\n' "${user//\"/\"\"}" "${secret//\"/\"\"}" > "$cfg/userlist.txt"

cat > "$cfg/pgbouncer.ini" <<EOF
; PgBouncer of this site: one database, session pooling (each request of
; the portal is one client session, with its own SET commands), loopback
; only, no Unix socket.
[databases]
$db = host=${host:-127.0.0.1} port=${port:-5432} dbname=$db

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $lport
unix_socket_dir =
auth_type = $auth
auth_file = $cfg/userlist.txt
pool_mode = session
server_reset_query = DISCARD ALL
max_client_conn = 200
default_pool_size = 20
ignore_startup_parameters = extra_float_digits
logfile = $cfg/pgbouncer.log
pidfile = $cfg/pgbouncer.pid
log_connections = 0
log_disconnections = 0
EOF
chmod 600 "$cfg/pgbouncer.ini" "$cfg/userlist.txt"

# PgBouncer refuses to run as root: set up by root, it runs as the
# database's service account, and so does every signal sent to it (its pid
# file is that account's to write).
como='if [ "$(id -u)" = 0 ]; then runuser -u '"$owner"' -- "$@"; else "$@"; fi'
cat > "$dir/start" <<FIN
#!/usr/bin/env bash
# Starts this site's PgBouncer in the background and waits until it listens.
set -euo pipefail
umask 077
cfg="$cfg"
PATH="\$PATH:/usr/sbin"
como() { $como; }
if [ -f "\$cfg/pgbouncer.pid" ] && como kill -0 "\$(cat "\$cfg/pgbouncer.pid")" 2>/dev/null; then exit 0; fi
como pgbouncer -d -q "\$cfg/pgbouncer.ini"
for _ in \$(seq 1 200); do
  (exec 3<>/dev/tcp/127.0.0.1/$lport) 2>/dev/null && exit 0
  sleep 0.05
done
echo "pooler: PgBouncer no escucha en 127.0.0.1:$lport (ver \$cfg/pgbouncer.log)" >&2
exit 1
FIN
cat > "$dir/stop" <<FIN
#!/usr/bin/env bash
# Stops this site's PgBouncer and waits until it has gone.
cfg="$cfg"
como() { $como; }
pid="\$(cat "\$cfg/pgbouncer.pid" 2>/dev/null)" || exit 0
case "\$pid" in ''|*[!0-9]*) exit 0 ;; esac
como kill -TERM "\$pid" 2>/dev/null || exit 0
for _ in \$(seq 1 100); do como kill -0 "\$pid" 2>/dev/null || exit 0; sleep 0.05; done
como kill -KILL "\$pid" 2>/dev/null || true
FIN
chmod 700 "$dir/start" "$dir/stop"
if [ "$(id -u)" = 0 ]; then
  chown -R "$owner" "$cfg"
  # The service account only passes through the site's folders (no listing).
  chmod o+x "$site" "$dir"
  runuser -u "$owner" -- test -r "$cfg/pgbouncer.ini" || {
    echo "pooler.sh: $owner no llega a $cfg (las carpetas de encima necesitan permiso de paso, o+x)" >&2
    exit 1
  }
fi
printf '%s\n' "$pwd"
