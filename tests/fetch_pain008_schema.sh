#!/bin/sh
# Fetches the ISO 20022 schema of pain.008.001.02, as Debian publishes it in
# the package tryton-modules-account-payment-sepa, into DIR: the tests
# validate against it and the sources hold no copy. Fails, saying so, when
# it cannot be had.
set -eu
dir=$1
found=usr/lib/python3/dist-packages/trytond/modules/account_payment_sepa/tests/pain.008.001.02.xsd
schema=$dir/pain.008.001.02.xsd
[ -f "$schema" ] && exit 0
command -v apt-get >/dev/null || { echo "apt-get manque : le schéma pain.008.001.02 ne peut pas être obtenu" >&2; exit 1; }
work=$(mktemp -d "${dir%/}.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# apt-get download needs no root; apt's own user may not write here.
if ! (cd "$work" && apt-get download -q tryton-modules-account-payment-sepa >/dev/null 2>&1 &&
      dpkg-deb -x tryton-modules-account-payment-sepa_*.deb unpacked); then
  echo "le schéma pain.008.001.02 n'a pas pu être obtenu (apt-get download tryton-modules-account-payment-sepa ;" \
       "apt-get update d'abord ?)" >&2
  exit 1
fi
[ -f "$work/unpacked/$found" ] ||
  { echo "tryton-modules-account-payment-sepa ne contient pas pain.008.001.02.xsd" >&2; exit 1; }
mkdir -p "$work/schema"
cp "$work/unpacked/$found" "$work/schema/"
rm -rf "$dir"
mv "$work/schema" "$dir"
echo "schéma pain.008.001.02 : $schema"
