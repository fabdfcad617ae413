#!/usr/bin/env bash
# Prints a fresh random salt and the PBKDF2-HMAC-SHA256 digest of a supervisor
# password as C++ byte lists for console/access.cpp. Needs OpenSSL 3.
#   bash scripts/password-digest.sh WORD
# The iteration count and digest length must match console/access.cpp.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 WORD" >&2
  exit 2
fi

iterations=100000
key_bytes=32
salt=$(openssl rand -hex 16)
digest=$(openssl kdf -keylen "$key_bytes" -kdfopt digest:SHA256 -kdfopt "pass:$1" \
  -kdfopt "hexsalt:$salt" -kdfopt "iter:$iterations" PBKDF2 | tr -d ':' | tr 'A-F' 'a-f')

as_bytes() { echo "$1" | sed -E 's/(..)/0x\1, /g; s/, $//'; }
echo "salt:   { $(as_bytes "$salt") }"
echo "digest: { $(as_bytes "$digest") }"
