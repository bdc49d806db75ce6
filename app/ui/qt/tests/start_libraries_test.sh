#!/usr/bin/env bash
# The shared libraries the quarnel program names for the loader, which maps and binds every one
# before main: none of those the program opens only when a run, a request or an update needs
# them. Each costs the window's first frame its mapping and relocation (bench/README.md).
#   start_libraries_test.sh <quarnel>
set -euo pipefail
program=$1
# Opened at their first call (base/*_on_first_use.cpp) or by a program module of their own.
on_first_use=(libcrypto libssl libcurl libpangocairo libpango-1 libcairo libsecret-1 libtesseract
  libgrpc++ libavahi-client libopencv_dnn)
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ -n $needed ]] || { echo "readelf found no libraries in $program" >&2; exit 1; }
status=0
for library in "${on_first_use[@]}"; do
  if grep -q "^${library}\.so" <<<"$needed"; then
    echo "$program loads $(grep "^${library}\.so" <<<"$needed") before main; it is opened at its first use" >&2
    status=1
  fi
done
exit $status
