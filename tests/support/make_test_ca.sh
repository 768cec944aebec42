#!/usr/bin/env bash
# Makes a throwaway certificate authority and the server certificates that the
# local ntfy stand-in can present.  Usage: make_test_ca.sh <directory>
#
# Writes into <directory>:
#   ca.pem                         the authority to trust (SSL_CERT_FILE)
#   trusted.pem, trusted.key       127.0.0.1, ::1, localhost and xn--bcher-kva.test (the ASCII
#                                  form of bücher.test), signed by ca.pem
#   untrusted.pem, untrusted.key   the same names, signed by another authority
#   expired.pem, expired.key       the same names, signed by ca.pem, already expired
#   wrong-host.pem, wrong-host.key signed by ca.pem for a name that is not this host
# Elliptic-curve keys keep this well under a second.
set -Eeuo pipefail
# A failure says which command stopped the script, in one line.
trap 'echo "${0##*/}: line $LINENO: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR

if [ $# -ne 1 ]; then
  echo "usage: make_test_ca.sh <directory>" >&2
  exit 2
fi
dir=$1
mkdir -p "$dir"
cd "$dir"
umask 077

loopback_names="subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost,DNS:xn--bcher-kva.test"

new_authority() {  # <name> <common name>
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

new_server() {  # <name> <authority> <days> <subjectAltName line>
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" "$4" >"$1.ext"
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$1.key" -out "$1.csr" -subj "/CN=pelkor test server" 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial \
    -days "$3" -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

# A certificate whose lifetime ended yesterday.  `openssl x509 -days -1` made
# one up to OpenSSL 3.4; 3.5 refuses an end before the start, so `openssl ca`
# is given both dates.  The database lives and goes with this call.
new_expired_server() {  # <name> <authority> <subjectAltName line>
  local db
  db=$(mktemp -d)
  printf '%s\n' "[ca]" "default_ca = test" "[test]" "database = $db/index" "new_certs_dir = $db" \
    "serial = $db/serial" "default_md = sha256" "policy = any" "unique_subject = no" "[any]" "commonName = supplied" >"$db/conf"
  : >"$db/index"
  echo 01 >"$db/serial"
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" "$3" >"$db/ext"
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$1.key" -out "$db/csr" -subj "/CN=pelkor test server" 2>/dev/null
  openssl ca -batch -notext -config "$db/conf" -cert "$2.pem" -keyfile "$2.key" -in "$db/csr" \
    -startdate "$(date -u -d '2 days ago' +%Y%m%d%H%M%SZ)" -enddate "$(date -u -d '1 day ago' +%Y%m%d%H%M%SZ)" \
    -extfile "$db/ext" -out "$1.pem" 2>"$db/log" || { cat "$db/log" >&2; rm -rf "$db"; return 1; }
  rm -rf "$db"
}

new_authority ca "pelkor test authority"
new_authority other-ca "pelkor untrusted authority"
new_server trusted ca 2 "$loopback_names"
new_server untrusted other-ca 2 "$loopback_names"
new_expired_server expired ca "$loopback_names"
new_server wrong-host ca 2 "subjectAltName=DNS:wrong-host.invalid"
rm -f ca.srl other-ca.srl other-ca.key
