# stage: the HTML report in headless Chromium: a screenshot that is not blank, the tables in the rendered page, each interval in its own coefficient's cell, the response proportions, a PDF print
# packages: cmake g++ libcli11-dev nlohmann-json3-dev libfmt-dev libeigen3-dev libboost-math-dev librandom123-dev chromium python3
. .ci/lib.sh
ci_build main vorlan_cli
out=build/ci/html
rm -rf "$out" && mkdir -p "$out"
out=$(cd "$out" && pwd)

./build/vorlan report examples/data/harman24.csv --groups @examples/data/harman24.groups \
  --html "$out/harman24.html" >/dev/null
./build/vorlan report examples/data/satact.csv --groups 'ability=ACT,SATV,SATQ' \
  --html "$out/satact.html" >/dev/null
# A survey export with question texts, left-out columns and missing-value codes read as scores (warnings).
./build/vorlan report tests/fixtures/exports/survey_export.csv --groups sat=sat1-sat4,eng=eng1-eng4,str=str1-str4 \
  --html "$out/survey.html" >/dev/null
# The same export with its codes set and bootstrap intervals: the response
# proportions and an interval beside every coefficient.
./build/vorlan report tests/fixtures/exports/survey_export.csv --groups sat=sat1-sat4,eng=eng1-eng4,str=str1-str4 \
  --missing -99,999 --bootstrap 200 --seed 5 --html "$out/bootstrap.html" >/dev/null
./build/vorlan model examples/data/harman24.csv --groups @examples/data/harman24.groups --niter 0 \
  --html "$out/model.html" >/dev/null
# A page with nothing on it: what a blank screenshot weighs.
printf '<!DOCTYPE html><html lang="en"><head><title>blank</title></head><body></body></html>\n' >"$out/blank.html"

# Headless Chromium with a throwaway profile and nothing phoned home; as
# root it runs only without its sandbox.
browse() {
  local profile
  profile=$(mktemp -d)
  sandbox=()
  [ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
  timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync "${sandbox[@]}" --user-data-dir="$profile" "$@" 2>/dev/null
  rm -rf "$profile"
}

# The pages side by side, each with its three browsers in turn.
pids=()
for page in blank harman24 satact survey bootstrap model; do
  (browse --screenshot="$out/$page.png" --window-size=1200,2000 "file://$out/$page.html" >/dev/null
   browse --no-pdf-header-footer --print-to-pdf="$out/$page.pdf" "file://$out/$page.html" >/dev/null
   browse --dump-dom "file://$out/$page.html" >"$out/$page.dom.html") &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

python3 - "$out" <<'PY'
import re, struct, sys
out = sys.argv[1]

def png(name):
    data = open(f"{out}/{name}.png", "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{name}.png is not a PNG"
    width, height = struct.unpack(">II", data[16:24])
    return width, height, len(data)

_, _, blank = png("blank")
for page, words in [
    ("harman24", ["Reliability of each group", "Item analysis", "Observed composite correlations",
                  "Model composite correlations", "Loadings on the composites", "largest of 276 residuals",
                  "Chained order of all items", "ArithmeticProblems", "mathematical reasoning"]),
    ("satact", ["Reliability of each group", "raw alpha", "Feldt's 95% interval, beside the alpha it is of",
                "alpha if deleted", "Items in no group", "SATQ"]),
    ("survey", ["warnings", "missing_code", "Columns left out", "How satisfied are you with your work?",
                "response frequencies"]),
    ("bootstrap", ["bootstrap 95% intervals", "from 200 resamples of the respondents, seed 5",
                   "sat: response proportions", "str: response proportions", "miss"]),
    ("model", ["Reliability of each group", "Loadings on the composites"]),
]:
    width, height, size = png(page)
    assert (width, height) == (1200, 2000), (page, width, height)
    # Text and tables compress far worse than an empty white page.
    assert size > 5 * blank, f"{page}.png looks blank: {size} bytes against {blank} for an empty page"
    dom = open(f"{out}/{page}.dom.html", encoding="utf-8").read()
    tables = len(re.findall(r"<table", dom))
    assert tables >= 3, f"{page}: {tables} tables in the rendered page"
    assert "<svg" in dom, f"{page}: no heat map in the rendered page"
    for w in words:
        assert w in dom, f"{page}: '{w}' not in the rendered page"
    pdf = open(f"{out}/{page}.pdf", "rb").read()
    assert pdf.startswith(b"%PDF-") and b"%%EOF" in pdf[-1024:], f"{page}.pdf is not a whole PDF"
    pages = max(int(n) for n in re.findall(rb"/Count (\d+)", pdf))
    assert pages >= 1, f"{page}.pdf has no page"
    # Each interval in the cell of its own coefficient, after its figure:
    # Feldt's beside raw alpha for item scores (alpha for a matrix), the
    # bootstrap's beside every coefficient that has one.
    groups = dom[dom.index('<section id="groups">'):dom.index("</section>", dom.index('<section id="groups">'))]
    cells = re.findall(r'<td class="num" data-key="([a-z_.0-9]+)"[^>]*>([^<]*)(<span class="ci" data-key="intervals\.([a-z_0-9]+)"[^>]*>\[([^\]]*)\])?', groups)
    bracketed = sorted({key for key, _, span, own, _ in cells if span})
    for key, figure, span, own, ends in cells:
        if span:
            assert own == key, f"{page}: the interval of {own} in the cell of {key}"
            assert re.fullmatch(r"-?\d\.\d{3} ", figure), f"{page}: {key}'s figure before its interval: {figure!r}"
    assert groups.count('class="ci"') == len([c for c in cells if c[2]]), f"{page}: an interval outside a figure's cell"
    want = {"harman24": [], "model": [], "satact": ["raw_alpha"], "survey": ["raw_alpha"],
            "bootstrap": ["alpha", "average_r", "g6", "lambda2", "omega", "omega_total", "raw_alpha"]}[page]
    assert bracketed == want, f"{page}: intervals beside {bracketed}, not {want}"
    print(f"{page}: intervals beside {', '.join(bracketed) or 'none'}")
    print(f"{page}: screenshot {size} bytes (blank page {blank}), {tables} tables, PDF {pages} pages, {len(pdf)} bytes")
PY
