#!/usr/bin/env bash
# Writes cmake/quarnel-first-run.order: the quarnel program's functions in the order in which the
# example's run first enters them (the window's start, the project's load, the stand-in device's
# boot, a cold and a warm run_test, as bench/run_peak_memory.sh runs them), then the data of the
# QML documents it loads. The release link lays those out first and together (CMakeLists.txt), so
# the run maps a few megabytes of the program instead of nearly all of it: the kernel maps the
# pages around every page of a file that a process touches, and without the order the run's
# functions lie spread over the whole of the program's code.
#
# It builds the programs once more in build/order with every function reporting its first entry
# (clang's function-entry coverage hooks, answered by a small hook of its own), runs the example
# there, and names the functions from that build's symbols. A function missing from the list
# (new since the list was written) only lies where the link puts it anyway; run this again after
# large changes to the program's start or the run's road.
#   bash scripts/program-order.sh        (then commit cmake/quarnel-first-run.order)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v python3 >/dev/null || { echo "program order: python3 is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=build/order

# One line per function's first entry: its offset in the binary, to $QUARNEL_ORDER_TRACE.<pid>.<base>,
# after a first line naming the binary.
cat >"$work/first_entry.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
extern char __ehdr_start;
static int traceFd = -2;
void __sanitizer_cov_trace_pc_guard_init(uint32_t* start, uint32_t* stop) {
  for (uint32_t* guard = start; guard < stop; ++guard) *guard = 1;
}
static void openTrace(void) {
  const char* path = getenv("QUARNEL_ORDER_TRACE");
  if (!path) { traceFd = -1; return; }
  char name[4096];
  snprintf(name, sizeof name, "%s.%d.%lx", path, (int)getpid(), (unsigned long)(uintptr_t)&__ehdr_start);
  int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    Dl_info info;
    char line[4200];
    int n = snprintf(line, sizeof line, "B %s\n", dladdr(&__ehdr_start, &info) && info.dli_fname ? info.dli_fname : "?");
    if (write(fd, line, n) != n) {}
  }
  __atomic_store_n(&traceFd, fd, __ATOMIC_RELEASE);
}
void __sanitizer_cov_trace_pc_guard(uint32_t* guard) {
  if (!__atomic_exchange_n(guard, 0, __ATOMIC_RELAXED)) return;
  if (__atomic_load_n(&traceFd, __ATOMIC_ACQUIRE) == -2) openTrace();
  int fd = __atomic_load_n(&traceFd, __ATOMIC_ACQUIRE);
  if (fd < 0) return;
  char line[32];
  int n = snprintf(line, sizeof line, "%lx\n",
                   (unsigned long)((uintptr_t)__builtin_return_address(0) - (uintptr_t)&__ehdr_start));
  if (write(fd, line, n) != n) {}
}
EOF
clang -O2 -fPIC -c "$work/first_entry.c" -o "$work/first_entry.o"
# Kept beside the tree, which links it again whenever it is rebuilt.
mkdir -p build
cp "$work/first_entry.o" build/order-first-entry.o
hook=$(realpath build/order-first-entry.o)

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DQUARNEL_BUILD_TESTS=OFF -DQUARNEL_BUILD_BENCHMARKS=OFF -DQUARNEL_BUILD_STANDIN_DEVICE=ON \
  "-DCMAKE_CXX_FLAGS=-fsanitize-coverage=func,trace-pc-guard" \
  "-DCMAKE_EXE_LINKER_FLAGS=$hook -ldl" "-DCMAKE_SHARED_LINKER_FLAGS=$hook -ldl" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$hook -ldl" >/dev/null
# shellcheck source=bench/lib/agent_run.sh
source bench/lib/agent_run.sh
# The coverage flags link clang's sanitizer runtime, whose objects lld cannot fold safely and says so.
cmake --build "$build" -j "${QUARNEL_BUILD_JOBS:-4}" --target "${bench_programs[@]}" 2>&1 |
  { grep -v "warning: .*SHT_LLVM_ADDRSIG" || :; } >&2

mkdir -p "$work/trace"
QUARNEL_ORDER_TRACE="$work/trace/t" QUARNEL_BUILD_DIR="$build" bash bench/run_peak_memory.sh 1 >&2
trace=$(grep -lx "B $(realpath "$build")/app/ui/qt/quarnel" "$work"/trace/t.* | head -n 1) ||
  { echo "program order: the run left no trace of the quarnel program" >&2; exit 1; }

python3 - "$build/app/ui/qt/quarnel" "$trace" >cmake/quarnel-first-run.order <<'EOF'
import bisect, re, subprocess, sys
binary, trace = sys.argv[1:]
functions = {}
for line in subprocess.run(["nm", "--defined-only", "-S", binary], capture_output=True, text=True, check=True).stdout.splitlines():
    parts = line.split()
    if len(parts) == 4 and parts[2] in "tTwW":
        functions.setdefault(int(parts[0], 16), []).append((int(parts[1], 16), parts[3]))
starts = sorted(functions)
seen, order = set(), []
with open(trace) as lines:
    next(lines)
    for line in lines:
        offset = int(line, 16)
        at = bisect.bisect_right(starts, offset) - 1
        if at < 0:
            continue
        for size, name in functions[starts[at]]:
            # Functions folded into one keep every name; each may be another's elsewhere.
            if offset < starts[at] + max(size, 1) and name not in seen:
                seen.add(name)
                order.append(name)
# Then the compiled QML documents' data of the files whose functions ran, in the order they were
# first entered: the program's read-only data holds every document's, and the run loads a quarter.
documents = {line.split()[-1] for line in subprocess.run(["nm", "--defined-only", binary], capture_output=True,
                                                          text=True, check=True).stdout.splitlines()
             if line.endswith("7qmlDataE")}
data = []
for name in order:
    match = re.match(r"_ZN21QmlCacheGeneratedCode(\d+)", name)
    if match:
        length = int(match.group(1))
        document = f"_ZN21QmlCacheGeneratedCode{length}{name[match.end():match.end() + length]}7qmlDataE"
        if document in documents and document not in data:
            data.append(document)
sys.stdout.write("".join(name + "\n" for name in order + data))
print(f"program order: {len(order)} functions, {len(data)} QML documents' data", file=sys.stderr)
EOF
