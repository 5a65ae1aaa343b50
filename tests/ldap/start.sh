#!/usr/bin/env bash
# Starts a throw-away directory server (slapd) on 127.0.0.1 for the login
# tests, from a temporary configuration, with a self-signed certificate for
# StartTLS and ldaps. Prints the variables the tests read; use as
#   eval "$(tests/ldap/start.sh)"   ...   tests/ldap/stop.sh
# Users (base ou=people,dc=varuvaro,dc=test, attribute uid), password "dirpw":
#   JDOE, ADMIN, "PEREZ,J" (a comma in the value), and MUÑOZ whose password is
#   "contraseña" (UTF-8 in the directory).
set -euo pipefail
SLAPD=$(command -v slapd || echo /usr/sbin/slapd)
[ -x "$SLAPD" ] || { echo "slapd no instalado" >&2; exit 1; }

D=$(mktemp -d /tmp/vvldap.XXXXXX)
mkdir "$D/db"
# Two free ports in a range other test servers do not use.
libre() { python3 - <<'PY'
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}
PORT=$(libre); PORTS=$(libre)
while [ "$PORTS" = "$PORT" ]; do PORTS=$(libre); done

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$D/key.pem" -out "$D/cert.pem" >/dev/null 2>&1
chmod 0644 "$D/key.pem"

cat > "$D/slapd.conf" <<CONF
include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
modulepath /usr/lib/ldap
moduleload back_mdb
pidfile   $D/slapd.pid
TLSCertificateFile $D/cert.pem
TLSCertificateKeyFile $D/key.pem
database  mdb
suffix    "dc=varuvaro,dc=test"
rootdn    "cn=admin,dc=varuvaro,dc=test"
rootpw    adminpw
directory $D/db
access to attrs=userPassword by anonymous auth by * none
access to * by * read
CONF

"$SLAPD" -f "$D/slapd.conf" -h "ldap://127.0.0.1:$PORT/ ldaps://127.0.0.1:$PORTS/" >/dev/null 2>&1
for _ in $(seq 1 100); do
  ldapwhoami -x -H "ldap://127.0.0.1:$PORT" >/dev/null 2>&1 && break
  sleep 0.1
done

b64() { printf '%s' "$1" | base64 -w0; }
persona() {  # dn-value password (both UTF-8)
  printf 'dn:: %s\nobjectClass: inetOrgPerson\nuid:: %s\ncn:: %s\nsn: test\nuserPassword:: %s\n\n' \
    "$(b64 "uid=$1,ou=people,dc=varuvaro,dc=test")" "$(b64 "$2")" "$(b64 "$2")" "$(b64 "$3")"
}
{
  printf 'dn: dc=varuvaro,dc=test\nobjectClass: dcObject\nobjectClass: organization\ndc: varuvaro\no: VaruvAro\n\n'
  printf 'dn: ou=people,dc=varuvaro,dc=test\nobjectClass: organizationalUnit\nou: people\n\n'
  persona 'jdoe' 'jdoe' 'dirpw'
  persona 'admin' 'admin' 'dirpw'
  persona 'perez\,j' 'perez,j' 'dirpw'
  persona 'muñoz' 'muñoz' 'contraseña'
} > "$D/base.ldif"
ldapadd -x -H "ldap://127.0.0.1:$PORT" -D cn=admin,dc=varuvaro,dc=test -w adminpw -f "$D/base.ldif" >/dev/null

echo "export VV_LDAP_DIR=$D"
echo "export VV_LDAP_URI=ldap://127.0.0.1:$PORT"
echo "export VV_LDAPS_URI=ldaps://127.0.0.1:$PORTS"
echo "export VV_LDAP_CA=$D/cert.pem"
echo "export VV_LDAP_DN='uid=%s,ou=people,dc=varuvaro,dc=test'"
