#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints one table of what the game costs.
# Each figure is measured beside its peer or floor in the same run, the two
# taking turns, and the medians are compared: a busy machine slows both alike,
# so the ratio holds where the times alone would not. The table goes to
# standard output, progress to standard error.
#   bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C  # a point in every number, the game's texts in English

bash scripts/install-deps.sh
out=build/bench-release
work=$out/bench-work  # beside the build, on a disk as a player's data is
mkdir -p "$work"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF >/dev/null

declare -A m=()        # what was measured, by name: seconds, bytes, kilobytes or counts
declare -A missing=()  # why a subject could not be measured, by subject
say() { echo "bench: $*" >&2; }

# A target that does not build is a subject that has not landed, not a failure.
built() {
  say "building $1"
  cmake --build "$out" --target "$1" >"$work/build-$1.log" 2>&1 && return 0
  missing[$1]="has not landed: $1 does not build ($work/build-$1.log)"
  return 1
}
# "name value" lines into m.
take() { while read -r name value; do m[$name]=$value; done; }

# A Google Benchmark program, its benchmarks repeated in random interleaving:
# each median time in seconds under its name without "BM_", and the mean of
# any allocation count (0 only when every repetition allocated nothing).
gbench() {
  "$out/bench/$1" --benchmark_filter="$2" --benchmark_repetitions=9 --benchmark_min_time=0.2 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_format=json 2>"$work/$1.log" |
    jq -r '.benchmarks[] | (.run_name | sub("^BM_"; "")) as $name
      | if .aggregate_name == "median" then "\($name) \(.real_time * {ns: 1e-9, us: 1e-6, ms: 1e-3, s: 1}[.time_unit])"
        elif .aggregate_name == "mean" and has("allocs") then "\($name).allocs \(.allocs)"
        else empty end'
}

if built store_bench; then say "store"; take < <("$out/bench/store_bench" "$work"); fi
if built scene_bench; then say "scene"; take < <("$out/bench/scene_bench" "$work"); fi
if built tick_bench; then say "tick"; take < <(gbench tick_bench 'EmptyCall|Tick'); fi
if built render_bench; then say "render"; take < <(gbench render_bench 'FillFrame|FullRedrawGame|IdleFrameGame'); fi

# The desktop's GPU path needs a display: a private Xvfb when there is none,
# where Mesa's llvmpipe stands in for a GPU.
if built gpu_bench; then
  say "gpu"
  xvfb_pid=""
  display=${DISPLAY:-}
  if [ -z "$display" ] && command -v Xvfb >/dev/null; then
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    display=":$(head -1 "$work/display")"
  fi
  # Only this program sees the private display: a browser later must not.
  take < <(DISPLAY=$display "$out/bench/gpu_bench" 2>"$work/gpu_bench.log") ||
    missing[gpu_bench]="did not run: no OpenGL ES 3 context ($work/gpu_bench.log)"
  m[gpu.renderer]=$(sed -n 's/^gpu_bench: .* on //p' "$work/gpu_bench.log")
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid"
fi

# Whole processes, in turns: the program started and ended at once (its
# floor), title -> game -> quit, and the walkthrough; wall time by the
# shell's clock, peak memory by GNU time.
walkthrough=tests/scenarios/full_walkthrough.qscript
[ -f "$walkthrough" ] || walkthrough=tests/scenarios/first_half_walkthrough.qscript
printf 'tap buttonStart\nwait 5\nexpect scene QuorvaneGameScene\nquit\n' >"$work/title_game_quit.qscript"
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
if built quorvane-headless; then
  say "processes"
  declare -A wall=() rss=() args=([start]=--help [game]="$work/title_game_quit.qscript" [walk]="$walkthrough")
  [ -f "$walkthrough" ] || missing[walk]="has not landed: no walkthrough scenario"
  kinds=(start game walk)
  for round in $(seq 0 15); do
    for turn in 0 1 2; do
      kind=${kinds[$(((turn + round) % 3))]}
      [ -n "${missing[$kind]:-}" ] && continue
      start=$EPOCHREALTIME
      status=0
      /usr/bin/time -f %M -o "$work/rss" "$out/backends/headless/quorvane-headless" "${args[$kind]}" \
        >/dev/null 2>"$work/$kind.err" || status=$?
      end=$EPOCHREALTIME
      [ "$status" -ne 0 ] && missing[$kind]="failed: exit status $status ($work/$kind.err)"
      [ "$round" -eq 0 ] && continue  # warms the file cache
      wall[$kind]+="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') "
      rss[$kind]+="$(tail -n 1 "$work/rss") "
    done
  done
  for kind in "${kinds[@]}"; do
    [ -n "${wall[$kind]:-}" ] && m[$kind.wall]=$(median "${wall[$kind]}") && m[$kind.rss]=$(median "${rss[$kind]}")
  done
  # The game time the walkthrough covers: the sum of its waits.
  [ -f "$walkthrough" ] && m[walk.virtual]=$(awk '$1 == "wait" { s += $2 } END { print s + 0 }' "$walkthrough")
else
  missing[game]=${missing[quorvane-headless]}
  missing[walk]=${missing[quorvane-headless]}
fi

# The browser version, from its own script (which builds it).
if [ -f bench/web_bench.sh ] && say "web" && bash bench/web_bench.sh >"$work/web.txt" 2>&1; then
  m[web.gzip]=$(awk -F'|' '/^\| all / { split($4, f, " "); print f[1] }' "$work/web.txt")
  m[web.first]=$(sed -n 's/^first frame.*median \([0-9.]*\) ms.*/\1/p' "$work/web.txt" | awk '{ print $1 / 1000 }')
  m[web.latency]=$(sed -n 's/^audio latency.*median \([0-9.]*\) ms.*/\1/p' "$work/web.txt" | awk '{ print $1 / 1000 }')
fi
take < <(grep '^web\.\(gpu\|software\)\.' "$work/web.txt" 2>/dev/null)
[ -n "${m[web.gpu.turn.p95]:-}" ] || missing[web_frames]="did not run: bench/web_frames.mjs ($work/web.txt)"
[ -n "${m[web.gzip]:-}" ] && [ -n "${m[web.first]:-}" ] ||
  missing[web]="has not landed: bench/web_bench.sh did not run through ($work/web.txt)"

# --- the table -------------------------------------------------------------

human() {  # seconds
  awk -v s="$1" 'BEGIN { if (s < 1e-6) printf "%.1f ns", s * 1e9; else if (s < 1e-3) printf "%.1f µs", s * 1e6;
                         else if (s < 1) printf "%.2f ms", s * 1e3; else printf "%.2f s", s }'
}
mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k * 1024 / 1e6 }'; }  # from GNU time's kilobytes
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { r = a / b; printf(r >= 100 ? "%.0f" : r >= 10 ? "%.1f" : r >= 0.01 ? "%.2f" : "%.1e", r) }'; }
# "met" when value <= limit, else the word and why.
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }' && echo met || echo "**missed**${3:+: $3}"; }
row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }
# Every named figure measured, or the row that says why not.
have() {
  local subject=$1 what=$2 key
  shift 2
  for key in "$@"; do
    if [ -z "${m[$key]:-}" ]; then
      row "$what" "—" "—" "—" "${missing[$subject]:-has not landed or did not run (logs in $work)}"
      return 1
    fi
  done
}

echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)), files on $(df --output=fstype "$work" | tail -n 1); medians of alternating runs."
echo
row "figure" "measured" "against, in the same run" "ratio" "goal"
row "---" "---:" "---" "---:" "---"

if have store_bench "save of the whole 71-key record, durable (FileStore::flush)" store.flush store.sqlite store.sqlite_rollback store.plain; then
  row "save of the whole 71-key record, durable (FileStore::flush)" "$(human "${m[store.flush]}")" \
    "SQLite, one transaction, synchronous=FULL, WAL journal: $(human "${m[store.sqlite]}")" \
    "$(ratio "${m[store.flush]}" "${m[store.sqlite]}")" \
    "no slower than SQLite: $(verdict "${m[store.flush]}" "${m[store.sqlite]}" "two syncs (the new file, then the folder after the rename) against SQLite's one append and sync")"
  row "" "" "SQLite as above, its default rollback journal: $(human "${m[store.sqlite_rollback]}")" \
    "$(ratio "${m[store.flush]}" "${m[store.sqlite_rollback]}")" ""
  row "" "" "the same bytes rewritten in place, no sync (floor): $(human "${m[store.plain]}")" \
    "$(ratio "${m[store.flush]}" "${m[store.plain]}")" ""
fi

if have scene_bench "game scene start: file loaded, bound, full record restored" scene.start scene.read; then
  share=$(awk -v a="${m[scene.read]}" -v b="${m[scene.start]}" 'BEGIN { printf "%.0f", 100 * a / b }')
  row "game scene start: file loaded, bound, full record restored (every flag 1)" "$(human "${m[scene.start]}")" \
    "its scene file read and parsed alone: $(human "${m[scene.read]}")" "$(ratio "${m[scene.start]}" "${m[scene.read]}")" \
    "under 5 ms: $(verdict "${m[scene.start]}" 0.005 "reading and parsing the scene file is ${share}% of it")"
fi

for half in FirstHalf SecondHalf; do
  what="per-frame tick, $( [ $half = FirstHalf ] && echo first || echo second) half"
  if have tick_bench "$what" "Tick$half" "Tick$half.allocs" EmptyCall; then
    allocs=${m[Tick$half.allocs]}
    goal="under 1 µs: $(verdict "${m[Tick$half]}" 1e-6); 0 allocations: $(verdict "$allocs" 0 "$allocs in a timed loop")"
    row "$what" "$(human "${m[Tick$half]}")" "an empty call: $(human "${m[EmptyCall]}")" \
      "$(ratio "${m[Tick$half]}" "${m[EmptyCall]}")" "$goal"
  fi
done

if have render_bench "full redraw of the game scene, 1080 × 2340" FullRedrawGame FillFrame IdleFrameGame; then
  row "full redraw of the game scene, 1080 × 2340" "$(human "${m[FullRedrawGame]}")" \
    "every pixel written once (floor): $(human "${m[FillFrame]}")" "$(ratio "${m[FullRedrawGame]}" "${m[FillFrame]}")" \
    "under 8 ms: $(verdict "${m[FullRedrawGame]}" 0.008 "the sprites sampled and blended pixel by pixel, one object over another")"
  row "idle frame of the game scene (frame loop, nothing drawn)" "$(human "${m[IdleFrameGame]}")" \
    "a full redraw: $(human "${m[FullRedrawGame]}")" "$(ratio "${m[IdleFrameGame]}" "${m[FullRedrawGame]}")" \
    "draws nothing: met (checked by render_bench)"
fi
if have gpu_bench "desktop GPU path: full redraw of the game scene, 1080 × 2340" gpu.redraw gpu.software gpu.submit gpu.build; then
  row "desktop GPU path: full redraw of the game scene, 1080 × 2340, draw list built and drawn until done (${m[gpu.renderer]:-OpenGL ES 3})" \
    "$(human "${m[gpu.redraw]}")" "the software rasteriser drawing the same list: $(human "${m[gpu.software]}")" \
    "$(ratio "${m[gpu.redraw]}" "${m[gpu.software]}")" "beside the software path (no goal of its own)"
  row "" "" "handed to GL without waiting for it: $(human "${m[gpu.submit]}"); the list built alone (${m[gpu.commands]} commands): $(human "${m[gpu.build]}")" \
    "$(ratio "${m[gpu.submit]}" "${m[gpu.software]}")" ""
fi
if have scene_bench "frames from a tap (menu button) to its visible change" tap.frames; then
  frames=${m[tap.frames]}
  [ "$frames" -eq 0 ] && shown="never" || shown="$frames frame$([ "$frames" -eq 1 ] || echo s)"
  row "frames from a tap (menu button) to its visible change" "$shown" "—" "—" \
    "1 frame: $([ "$frames" -eq 1 ] && echo met || echo '**missed**')"
fi

if have game "headless title → game → quit, wall time" game.wall start.wall game.rss start.rss; then
  row "headless title → game → quit, wall time" "$(human "${m[game.wall]}")" \
    "the same program started and ended (--help): $(human "${m[start.wall]}")" \
    "$(ratio "${m[game.wall]}" "${m[start.wall]}")" "under 100 ms: $(verdict "${m[game.wall]}" 0.1)"
  row "headless title → game → quit, peak memory" "$(mb "${m[game.rss]}")" \
    "the same program started and ended: $(mb "${m[start.rss]}")" \
    "$(ratio "${m[game.rss]}" "${m[start.rss]}")" "under 30 MB: $(verdict "${m[game.rss]}" $((30000000 / 1024)))"
fi
what="$(basename "$walkthrough") (${m[walk.virtual]:-0} s of game), wall time"
if have walk "$what" walk.wall start.wall; then
  row "$what" "$(human "${m[walk.wall]}")" "the same program started and ended: $(human "${m[start.wall]}")" \
    "$(ratio "${m[walk.wall]}" "${m[start.wall]}")" "under 1 s: $(verdict "${m[walk.wall]}" 1)"
fi

if have web "web: everything the page loads, gzipped" web.gzip web.first; then
  row "web: everything the page loads, gzipped" "$(awk -v b="${m[web.gzip]}" 'BEGIN { printf "%.0f KiB", b / 1024 }')" \
    "the goal (nothing to load beside it)" "$(ratio "${m[web.gzip]}" 3000000)" \
    "under 3 MB: $(verdict "${m[web.gzip]}" 3000000)"
  row "web: navigation to the first drawn frame, headless Chromium, loopback, cold" "$(human "${m[web.first]}")" \
    "the goal (loads one after another, not beside a peer)" "$(ratio "${m[web.first]}" 1.5)" \
    "under 1.5 s: $(verdict "${m[web.first]}" 1.5)"
fi
if have web "web: a click the game posts to its first sample leaving the audio thread (AudioWorklet)" web.latency; then
  row "web: a click the game posts to its first sample leaving the audio thread (AudioWorklet), headless Chromium" \
    "$(human "${m[web.latency]}")" "the goal (added by the game)" "$(ratio "${m[web.latency]}" 0.030)" \
    "under 30 ms: $(verdict "${m[web.latency]}" 0.030)"
fi

declare -A moment=([moment]="while a moment plays (the room's opening fade)" [turn]="while the wall turns"
                   [menu]="as the menu opens" [sound]="as the sound panel opens")
for what in moment turn menu sound; do
  label="web, CPU slowed 4×, 1080 × 2400: main thread's cost of a drawn frame ${moment[$what]}, WebGL 2 (median / 95th percentile)"
  if have web_frames "$label" web.gpu.$what.median web.gpu.$what.p95 web.software.$what.median web.software.$what.p95; then
    row "$label" "$(human "${m[web.gpu.$what.median]}") / $(human "${m[web.gpu.$what.p95]}") (${m[web.gpu.$what.count]} frames; of which the GL calls $(human "${m[web.gpu.$what.present.median]:-0}") / $(human "${m[web.gpu.$what.present.p95]:-0}"))" \
      "the software rasteriser: $(human "${m[web.software.$what.median]}") / $(human "${m[web.software.$what.p95]}")" \
      "$(ratio "${m[web.gpu.$what.p95]}" "${m[web.software.$what.p95]}")" \
      "95th under 4 ms: $(verdict "${m[web.gpu.$what.p95]}" 0.004 "the engine's frame and the draw list's GL calls through the browser's command buffer"); 10× below software: $(verdict "${m[web.gpu.$what.p95]}" "$(awk -v s="${m[web.software.$what.p95]}" 'BEGIN { print s / 10 }')")"
  fi
done
label="web, CPU slowed 4×: a touch to the end of the next frame drawn, WebGL 2 (median / 95th percentile)"
if have web_frames "$label" web.gpu.tap.median web.gpu.tap.p95 web.software.tap.p95; then
  row "$label" "$(human "${m[web.gpu.tap.median]}") / $(human "${m[web.gpu.tap.p95]}") (${m[web.gpu.tap.count]} touches)" \
    "the software rasteriser: $(human "${m[web.software.tap.median]}") / $(human "${m[web.software.tap.p95]}")" \
    "$(ratio "${m[web.gpu.tap.p95]}" "${m[web.software.tap.p95]}")" \
    "the next frame (95th under 17 ms): $(verdict "${m[web.gpu.tap.p95]}" 0.017 "a touch waits for the next browser frame, then that frame's cost")"
fi
label="web, CPU slowed 4×: the longest task of a share (long tasks over 50 ms; 0 when none)"
if have web_frames "$label" web.gpu.share.longest web.software.share.longest; then
  row "$label" "$(human "${m[web.gpu.share.longest]}")" \
    "the software rasteriser, the PNG encoded in the module: $(human "${m[web.software.share.longest]}")" "—" \
    "under 50 ms: $(verdict "${m[web.gpu.share.longest]}" 0.05)"
fi
