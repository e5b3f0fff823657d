#!/bin/sh
# Starts (and stops) the loopback TLS server for test programs that cannot
# start it themselves (the Windows build under Wine): a CA that signs the
# server's certificate for localhost (and mirror.localhost, a second host
# name on loopback that libcurl resolves by itself), a second CA that signs
# nothing, the server, and base.txt with its address, all in DIR; the
# server logs each request to DIR/requests.jsonl; DIR/docroot is served
# under /case/static/ (and its other forms), for tests to publish files in.
#   tls_fixture.sh start DIR | stop DIR
set -eu
cmd=$1
dir=$2
here=$(cd "$(dirname "$0")" && pwd)
case "$cmd" in
start)
  rm -rf "$dir"
  mkdir -p "$dir/docroot"
  cd "$dir"
  ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
  for ca in ca other_ca; do
    # shellcheck disable=SC2086
    openssl req -x509 $ec -keyout "$ca.key" -out "$ca.pem" -days 2 -subj "/CN=Vantrel $ca" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1
  done
  # shellcheck disable=SC2086
  openssl req $ec -keyout srv.key -out srv.csr -subj /CN=localhost >/dev/null 2>&1
  printf 'subjectAltName=DNS:localhost,DNS:mirror.localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >ext.cnf
  openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 \
    -extfile ext.cnf >/dev/null 2>&1
  # Detached from ctest's pipes, or ctest would wait for the server to end.
  setsid python3 "$here/tls_server.py" srv.pem srv.key port requests.jsonl "$dir/docroot" </dev/null >/dev/null 2>&1 &
  echo $! >pid
  i=0
  while [ ! -s port ] && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  [ -s port ] || { echo "the TLS test server did not start" >&2; exit 1; }
  echo "https://localhost:$(cat port)" >base.txt
  ;;
stop)
  [ -f "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
