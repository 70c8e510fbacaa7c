#!/usr/bin/env bash
# memory_test.sh VORLAN WORKDIR
#
# The command with its address space limited (ulimit -v), so that memory
# runs out at different points: while the input is read and the item
# scores correlated, in the model or the heat map, for the report. At
# every limit it must either succeed or exit with status 1 and one line of
# error on standard error (after the input summary, if it got that far),
# never crash or dump core, leave no report file, and leave no heat map
# unless it is complete. The report of item scores runs out while reading
# (or, where writing the report takes the most, after the heat map); the
# model alone, of their correlation matrix (whose reading takes less) with
# one group per item (a model matrix of twice the order), runs out in the
# model or the heat map. At least two of these points must be seen. Limits too small for the loader to map the C
# library are left out. For each case the smallest limit that
# succeeds is found by bisection; the limits tried are fractions of it.
set -euo pipefail
vorlan=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work"
ulimit -c 0

items=800 rows=150 size=40
awk -v items=$items -v rows=$rows -v size=$size 'BEGIN {
  srand(7)
  for (i = 1; i <= items; i++) printf "%sq%d", (i > 1 ? "," : ""), i
  print ""
  for (r = 1; r <= rows; r++) {
    for (g = 0; g < items / size; g++) f[g] = rand() * 4 - 2
    for (i = 1; i <= items; i++) printf "%s%d", (i > 1 ? "," : ""), int(f[int((i - 1) / size)] * 2 + rand() * 4)
    print ""
  }
}' >scores.csv
groups=$(awk -v items=$items -v size=$size 'BEGIN {
  for (g = 0; g < items / size; g++) printf "%sg%d=%d-%d", (g ? "," : ""), g + 1, g * size + 1, (g + 1) * size }')
singles=$(awk -v items=$items 'BEGIN { for (g = 1; g <= items; g++) printf "%sg%d=%d", (g > 1 ? "," : ""), g, g }')

"$vorlan" correlate scores.csv -o cor.csv 2>/dev/null

# Runs COMMAND (report or model) on INPUT with --groups ARGUMENT under LIMIT KiB; prints ok, or the point where it
# failed, or BAD: what was wrong.
run() {
  local command=$1 input=$2 argument=$3 limit=$4 status=0
  rm -rf out && mkdir out
  (ulimit -v "$limit" && exec "$vorlan" "$command" "$input" --groups "$argument" \
      -o out/report.txt --svg out/heat.svg) >out.stdout 2>out.stderr || status=$?
  local lines last
  lines=$(wc -l <out.stderr)
  last=$(tail -n 1 out.stderr)
  if [ "$status" -eq 0 ]; then
    [ -s out/report.txt ] && [ -s out/heat.svg ] || { echo "BAD: success without both files"; return; }
    echo ok
    return
  fi
  [ "$status" -eq 1 ] || { echo "BAD: status $status: $last"; return; }
  [ "$lines" -le 2 ] && [[ $last == "vorlan: "* ]] && [[ $last != *"item scores;"* ]] ||
    { echo "BAD: not one line of error:"; sed 's/^/    /' out.stderr; return; }
  [ ! -e out/report.txt ] || { echo "BAD: a report file after a failure"; return; }
  local extra
  extra=$(find out -mindepth 1 ! -name heat.svg)
  [ -z "$extra" ] || { echo "BAD: left behind: $extra"; return; }
  if [ -e out/heat.svg ]; then
    [ "$(tail -c 7 out/heat.svg)" = "</svg>" ] || [ "$(tail -c 8 out/heat.svg)" = $'</svg>\n' ] ||
      { echo "BAD: an incomplete heat map"; return; }
    echo "after the heat map: $last"
  elif [ "$lines" -eq 2 ]; then
    echo "in the model or the heat map: $last"
  else
    echo "reading: $last"
  fi
}

bad=0
declare -A seen=()
# The smallest limit under which the program starts at all.
lo=1024 hi=65536
while [ $((hi - lo)) -gt 256 ]; do
  mid=$(((lo + hi) / 2))
  if (ulimit -v $mid && exec "$vorlan" --help) >/dev/null 2>&1; then hi=$mid; else lo=$mid; fi
done
floor=$hi
echo "the program starts from about $floor KiB"

for case in "report scores.csv groups" "report cor.csv groups" "model cor.csv singles"; do
  read -r command input groups_var <<<"$case"
  argument=${!groups_var}
  # The smallest limit at which it succeeds, to 1 %.
  lo=4096 hi=4194304
  [ "$(run $command $input "$argument" $hi)" = ok ] || { echo "$command $input fails even at $hi KiB: $(run $command $input "$argument" $hi)"; exit 1; }
  while [ $((hi - lo)) -gt $((hi / 100)) ]; do
    mid=$(((lo + hi) / 2))
    if [ "$(run $command $input "$argument" $mid)" = ok ]; then hi=$mid; else lo=$mid; fi
  done
  echo "$command $input (--groups $groups_var): succeeds from about $hi KiB"
  for percent in 20 40 60 70 80 85 90 95 98 99 100; do
    limit=$((hi * percent / 100))
    [ "$limit" -gt "$floor" ] || continue
    outcome=$(run $command $input "$argument" $limit)
    printf '%8d KiB (%3d %%): %s\n' "$limit" "$percent" "$outcome"
    case $outcome in
    BAD*) bad=1; sed 's/^/    /' out.stderr | head -5 ;;
    ok) ;;
    *) seen[${outcome%%:*}]=1 ;;
    esac
  done
done
echo "memory ran out: $(printf '%s; ' "${!seen[@]}")"
[ "$bad" -eq 0 ] || { echo "memory test: FAILED"; exit 1; }
[ "${#seen[@]}" -ge 2 ] || { echo "memory test: memory ran out at fewer than two points"; exit 1; }
echo "memory test: clean at every limit"
