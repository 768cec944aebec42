# shellcheck shell=bash
# What hardening-check may not ask of any program built here, whatever the
# build: check_deb.sh and check_builds.sh both leave it out.  Sourced, never run.

hardening_skips() {  # <Debian architecture of the program>: prints hardening-check's flags, one a line
  # Control-flow protection needs every object marked, the C library's start
  # files too; where the system's own lack the marking no program can have it.
  readelf -n "$(gcc -print-file-name=Scrt1.o)" | grep -q 'IBT' || echo --nocfprotection
  # Newer hardening-check (Debian 13) asks every binary for Arm's branch
  # protection, which no other architecture has: Debian's own amd64 binaries
  # fail it too.  Asked only of an Arm binary.
  # (The help is read whole: grep -q would close the pipe early under pipefail.)
  if [[ $(hardening-check --help 2>&1) == *--nobranchprotection* ]] && [ "$1" != arm64 ]; then
    echo --nobranchprotection
  fi
}
