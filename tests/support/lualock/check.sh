#!/usr/bin/env bash
# check.sh CHECKER PROGRAM [ARGUMENTS...]
#
# Runs a test program with the Lua lock checker (CHECKER, libhm_lua_lock_check.so)
# preloaded, and fails when the program made any call into the Lua C API while the
# application's Lua lock existed and the calling thread did not hold it. It fails as
# well when the program fails, when the checker could not ask the program about the
# lock, or when the program's main thread made no call while the lock existed: a run
# that saw nothing proves nothing; for the same reason, when the arguments name test
# cases (--gtest_filter=A.B:C.*), it fails when a name, or a pattern, ran no case to its
# end (a case renamed, removed or skipped). With HM_LUA_LOCK_EXPECT_UNLOCKED=N (the
# checker's own test) exactly N unlocked calls are what passes. The unlocked calls'
# stacks are printed with their source lines (the first twenty; the report holds them
# all).
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 CHECKER PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
checker=$1
shift
program=$1
# HM_LUA_LOCK_REPORT names a file to keep the whole report in; a temporary one otherwise.
if [ -n "${HM_LUA_LOCK_REPORT:-}" ]; then
  report=$HM_LUA_LOCK_REPORT
  : >"$report"
else
  report=$(mktemp)
  trap 'rm -f "$report"' EXIT
fi

# A sanitizer's runtime insists on coming first among the preloaded libraries.
runtimes=$(ldd "$program" | awk '$3 ~ /lib(asan|ubsan|tsan|lsan)\.so/ {print $3}' | paste -sd: -)
preload=$checker
[ -n "$runtimes" ] && preload="$runtimes:$checker"

# The cases the filter names, and where the program writes which cases it ran.
named=()
for argument in "$@"; do
  case "$argument" in
    --gtest_filter=*)
      positive=${argument#--gtest_filter=}
      positive=${positive%%-*}
      IFS=: read -r -a named <<<"$positive"
      ;;
  esac
done
ran=""
output=()
if [ ${#named[@]} -gt 0 ]; then
  ran=$(mktemp)
  output=("--gtest_output=xml:$ran")
fi

HM_LUA_LOCK_REPORT=$report LD_PRELOAD=$preload "$@" "${output[@]}"
status=$?

value() { awk -v key="$1" '$1 == key {print $2; exit}' "$report"; }
if [ ! -s "$report" ]; then
  echo "lua lock check: no report; the program did not end normally (status $status)" >&2
  exit 1
fi
[ "$status" -ne 0 ] && echo "lua lock check: the program failed (status $status); its calls up to then:" >&2
probe=$(value probe)
calls=$(value calls)
existing=$(value while-lock-exists)
mainExisting=$(value main-thread-while-lock-exists)
unlocked=$(value unlocked)
stacks=$(value stacks)
echo "lua lock check: $calls calls into Lua, $existing while the Lua lock existed" \
  "($mainExisting of them from the main thread), $unlocked of them unlocked from $stacks call stacks"
expected=${HM_LUA_LOCK_EXPECT_UNLOCKED:-0}
failed=0
if [ "$probe" != found ]; then
  echo "lua lock check: the program does not export hm_lua_lock_state (probe $probe)" >&2
  failed=1
elif [ "${mainExisting:-0}" -eq 0 ]; then
  echo "lua lock check: the main thread made no call while the Lua lock existed;" \
    "nothing was checked" >&2
  failed=1
fi
if [ "${unlocked:-0}" -ne "$expected" ]; then
  failed=1
  [ "$expected" -ne 0 ] && echo "lua lock check: $expected unlocked calls were expected" >&2
  # The first stacks with their source lines; the report holds them all.
  awk '/^stack /{n++} n>=1 && n<=20' "$report" | while IFS= read -r line; do
    case "$line" in
      "  frame "*)
        frame=${line#  frame }
        module=${frame%+*}
        offset=${frame##*+}
        where=""
        [ -f "$module" ] && where=$(addr2line -Cfpie "$module" "$offset" 2>/dev/null)
        echo "    ${where:-$frame}"
        ;;
      *) echo "$line" ;;
    esac
  done
fi
if [ -n "$ran" ]; then
  # Suite.Case of every case that ran to its end, one to a line.
  completed=$(sed -n 's/.*<testcase name="\([^"]*\)".*status="run" result="completed".*classname="\([^"]*\)".*/\2.\1/p' "$ran")
  rm -f "$ran"
  for pattern in "${named[@]}"; do
    [ -z "$pattern" ] && continue
    found=0
    while IFS= read -r name; do
      # shellcheck disable=SC2053  # the pattern is gtest's, matched as a glob
      if [[ -n "$name" && $name == $pattern ]]; then
        found=1
        break
      fi
    done <<<"$completed"
    if [ "$found" -eq 0 ]; then
      echo "lua lock check: no case named by the filter ran to its end: $pattern" >&2
      failed=1
    fi
  done
fi
[ "$status" -ne 0 ] && exit "$status"
exit "$failed"
