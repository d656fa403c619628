#!/bin/sh
# Runs a test without root's right to read and write every file, so that a
# file of mode 000 and a read-only folder refuse it as they refuse any user:
# the capabilities behind that right leave the bounding set, so the test
# program, started as root, never gets them. Run by any other user the rows
# that need it ran in the plain run already: exits 77, which CTest counts as
# skipped, as it does where the capabilities cannot be dropped.
#   without-read-override.sh PROGRAM [ARGUMENTS...]
drop=-dac_override,-dac_read_search
if [ "$(id -u)" != 0 ]; then
  echo "not root: the plain run of the test covers this"
  exit 77
fi
if ! command -v setpriv >/dev/null || ! setpriv --bounding-set="$drop" true 2>/dev/null; then
  echo "setpriv cannot drop root's right to read every file here"
  exit 77
fi
exec setpriv --bounding-set="$drop" "$@"
