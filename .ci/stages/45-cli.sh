# stage: the vorlan command: the Quick start's report and heat map, JSON and SVG checks, a 2,000-variable heat map
# packages: cmake g++ libgtest-dev libcli11-dev nlohmann-json3-dev libfmt-dev libxml2-utils librsvg2-bin python3 python3-jsonschema libeigen3-dev libboost-math-dev librandom123-dev
# (its tests, the bad-input table among them, also run under AddressSanitizer in 20-asan)
. .ci/lib.sh
ci_build main vorlan_cli vorlan_analysis
out=build/ci/cli
rm -rf "$out"
mkdir -p "$out"

echo "== the Quick start's report"
./build/vorlan report examples/data/harman24.csv --groups @examples/data/harman24.groups \
  --svg "$out/harman24.svg" >"$out/harman24.txt"
head -12 "$out/harman24.txt"
xmllint --noout "$out/harman24.svg"
rsvg-convert "$out/harman24.svg" -o "$out/harman24.png"

echo "== every subcommand's JSON validates against docs/report.schema.json"
k=0
for args in "report --groups @examples/data/harman24.groups" "model --groups @examples/data/harman24.groups --niter 0" \
            "order --first Cubes --reflect Flags" "prop --power 0.5" "report --groups spatial=1-3,-Flags"; do
  set -- $args
  k=$((k + 1))
  ./build/vorlan "$1" examples/data/harman24.csv "${@:2}" --format json -o "$out/json$k.json" 2>/dev/null
done
./build/vorlan correlate examples/data/satact.csv --format json -o "$out/json0.json" 2>/dev/null
# Debian's python3 has Debian's jsonschema.
/usr/bin/python3 - docs/report.schema.json "$out"/json*.json <<'PY'
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
for path in sys.argv[2:]:
    report = json.load(open(path))
    jsonschema.validate(report, schema, cls=jsonschema.Draft202012Validator)
    print(report["analysis"], "ok")
PY

echo "== a heat map of 2,000 variables (item scores of 300 respondents, eight factors)"
python3 - "$out/scores2000.csv" <<'PY'
import random, sys
random.seed(7)
n, rows = 2000, 300
group = [i * 8 // n for i in range(n)]
random.shuffle(group)
with open(sys.argv[1], "w") as f:
    f.write(",".join(f"q{i + 1}" for i in range(n)) + "\n")
    for _ in range(rows):
        factor = [random.gauss(0, 1) for _ in range(8)]
        f.write(",".join(str(round(2 * factor[g] + random.gauss(0, 2))) for g in group) + "\n")
PY
time ./build/vorlan order "$out/scores2000.csv" --format csv -o "$out/order2000.csv" --svg "$out/heat2000.svg"
xmllint --noout "$out/heat2000.svg"
rsvg-convert "$out/heat2000.svg" -o "$out/heat2000.png"
size=$(stat -c %s "$out/heat2000.svg")
echo "heat map of 2,000 variables: $size bytes"
test "$size" -lt 4000000

echo "== the vorlan commands of README.md and docs/command.md, as written (from a directory that has the examples)"
root=$PWD
mkdir -p "$out/readme"
ln -sfn "$root/examples" "$out/readme/examples"
cat README.md docs/command.md | grep '^\./build/vorlan ' |
  sed "s|^\./build/vorlan |$root/build/vorlan |" >"$out/readme/commands.sh"
test -s "$out/readme/commands.sh"
(cd "$out/readme" && bash -euo pipefail commands.sh >/dev/null)
echo "$(wc -l <"$out/readme/commands.sh") commands: ok"

echo "== every kind of JSON result validates against docs/report.schema.json"
/usr/bin/python3 analysis/tests/schema_check.py build/vorlan build/libvorlan_analysis.so . "$out/schema"
