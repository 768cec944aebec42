# shellcheck shell=bash
# What the cross scripts (scripts/cross-check, cross-test, cross-unit-tests)
# share: the Debian architectures they know, and running GoogleTest suites two
# shards at a time with their counts.  Sourced, never run.

# Debian architecture: qemu-user's name for it, readelf's name of its machine,
# and where its libraries come from: this machine's multiarch packages, or a
# system of its own (scripts/cross-sysroot).
declare -A cross_qemu=([arm64]=aarch64 [armhf]=arm [i386]=i386 [ppc64el]=ppc64le [s390x]=s390x [riscv64]=riscv64)
# shellcheck disable=SC2034  # used by the scripts that source this file
declare -A cross_machine=([arm64]=AArch64 [armhf]=ARM [i386]='Intel 80386' [ppc64el]=PowerPC64
  [s390x]='IBM S/390' [riscv64]=RISC-V)
declare -A cross_libraries=([arm64]=multiarch [armhf]=multiarch [i386]=multiarch [ppc64el]=multiarch
  [s390x]=sysroot [riscv64]=sysroot)

cross_known() {  # <architecture>: fails, saying which it knows, for any other
  [ -n "${cross_qemu[$1]:-}" ] && return 0
  echo "${0##*/}: unknown architecture '$1' (arm64, armhf, i386, ppc64el, s390x, riscv64)" >&2
  return 1
}

# Installs what building for ARCH needs, and prints the root the emulator
# loads ARCH's libraries from: / for multiarch, else ARCH's own system.
cross_prepare() {  # <root of the checkout> <architecture>
  local root=$1 architecture=$2 group="cross-$2"
  [ "$architecture" != arm64 ] || group=cross
  "$root/scripts/install-deps" "$group" >&2
  if [ "${cross_libraries[$architecture]}" = sysroot ]; then
    "$root/scripts/cross-sysroot" "$architecture"
  else
    echo /
  fi
}

# Runs each suite in two shards, at most two processes at a time, with the
# environment given; logs and status files land in SCRATCH.  The slow cases
# wait on deadlines, not on the processor.
cross_run_suites() {  # <scratch> <launcher words...> -- <suite paths...>; filters in cross_left_out[name]
  local scratch=$1
  shift
  local launcher=()
  while [ "$1" != "--" ]; do
    launcher+=("$1")
    shift
  done
  shift
  local shards=2 running=0 suite shard name log
  for suite in "$@"; do
    for ((shard = 0; shard < shards; shard++)); do
      if [ "$running" -ge 2 ]; then
        wait -n || true
        running=$((running - 1))
      fi
      name=$(basename "$suite")
      log="$scratch/$name.$shard"
      (
        status=0
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "${launcher[@]}" "$suite" --gtest_brief=1 \
          --gtest_filter="-${cross_left_out[$name]:-}" >"$log.log" 2>&1 || status=$?
        echo "$status" >"$log.status"
      ) &
      running=$((running + 1))
    done
  done
  wait
}

cross_count() {  # <gtest summary word> <logs...>: the sum of "[ WORD ] N test(s)" lines
  local word=$1
  shift
  if [ "$word" = FAILED ]; then
    # --gtest_brief prints no count of failures, only each failed case.
    cat "$@" | grep -cE '^\[  FAILED  \] [^0-9]' || true
    return
  fi
  cat "$@" | sed -nE "s/^\[ +$word +\] ([0-9]+) tests?[,.].*/\1/p" | awk '{ sum += $1 } END { print sum + 0 }'
}

# One line a suite, failing logs in full; returns 1 if any suite failed.
cross_report() {  # <scratch> <suite paths...>
  local scratch=$1
  shift
  local failures=0 suite name verdict status_file logs passed
  local total_passed=0 total_failed=0 total_skipped=0
  printf '%-32s %-7s %-7s %-8s %s\n' "suite" "passed" "failed" "skipped" "result"
  for suite in "$@"; do
    name=$(basename "$suite")
    verdict=PASS
    for status_file in "$scratch/$name".*.status; do
      [ "$(cat "$status_file")" = 0 ] || verdict=FAIL
    done
    logs=("$scratch/$name".*.log)
    passed=$(cross_count PASSED "${logs[@]}")
    [ "$passed" -gt 0 ] || verdict=FAIL
    printf '%-32s %-7s %-7s %-8s %s\n' "$name" "$passed" "$(cross_count FAILED "${logs[@]}")" \
      "$(cross_count SKIPPED "${logs[@]}")" "$verdict"
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + $(cross_count FAILED "${logs[@]}")))
    total_skipped=$((total_skipped + $(cross_count SKIPPED "${logs[@]}")))
    if [ "$verdict" = FAIL ]; then
      failures=$((failures + 1))
      cat "${logs[@]}" >&2
    fi
  done
  echo "$total_passed passed, $total_failed failed, $total_skipped skipped"
  [ "$failures" -eq 0 ]
}
