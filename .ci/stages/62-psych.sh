# stage: the item analysis against psych's alpha() and the one-factor model against lavaan's cfa() on psych's public data (bfi, sat.act), complete and with missing values, through the command and the Python package; the polychoric and tetrachoric correlations against psych and lavaan (bfi, ability), and their speed against psych's polychoric()
# packages: cmake g++ libgtest-dev libcli11-dev nlohmann-json3-dev libfmt-dev libeigen3-dev libboost-math-dev librandom123-dev r-base-core r-cran-psych r-cran-psychtools r-cran-lavaan r-cran-jsonlite python3 python3-numpy python3-pandas
# Every statistic agrees to 1e-6 (relative to max(1, |value|)), with missing
# values too: both use every answer, pair by pair. tests/psych/compare.R says
# what it allows for (psych's n counts rows with no answer in the scale).
. .ci/lib.sh
ci_build main vorlan_cli vorlan_python
export VORLAN=build/vorlan
data=build/ci/psych
mkdir -p "$data"
Rscript -e 'suppressMessages(library(psych))
  write.csv(bfi[, 1:25], "'"$data"'/bfi.csv", row.names = FALSE, na = "")
  write.csv(na.omit(bfi[, 1:25]), "'"$data"'/bfi_complete.csv", row.names = FALSE)
  write.csv(bfi[, 1:25], "'"$data"'/bfi_rows.csv", na = "")
  write.csv(sat.act, "'"$data"'/satact.csv", row.names = FALSE, na = "")
  x <- read.csv("tests/fixtures/psych/bfi300.csv")
  write.csv(cor(x), "'"$data"'/cor300.csv"); write.csv(cov(x), "'"$data"'/cov300.csv")
  write.csv(cor(bfi[, 1:25], use = "pairwise"), "'"$data"'/bfi_cor.csv")'
bfi='agree=-A1,A2,A3,A4,A5,conscientious=C1,C2,C3,-C4,-C5,extraversion=-E1,-E2,E3,E4,E5,neuroticism=N1,N2,N3,N4,N5,openness=O1,-O2,O3,O4,-O5'
small='agree=-A1,A2,A3,A4,A5,conscientious=C1,C2,C3,-C4,-C5'
compare() { Rscript tests/psych/compare.R "$@"; }

echo "== the command"
compare tests/fixtures/psych/bfi300.csv "$small" 1e-6
compare tests/fixtures/psych/bfi300_missing.csv "$small" 1e-6
compare "$data/bfi.csv" "$bfi" 1e-6
compare "$data/bfi_complete.csv" "$bfi" 1e-6
compare "$data/bfi.csv" 'all=-A1,A2,A3,A4,A5,C1,C2,C3,-C4,-C5,-E1,-E2,E3,E4,E5,N1,N2,N3,N4,N5,O1,-O2,O3,O4,-O5' 1e-6
compare "$data/satact.csv" 'tests=ACT,SATV,SATQ,other=-age,education' 1e-6
compare "$data/cor300.csv" "$small" 1e-6 --n 300
compare "$data/cov300.csv" "$small" 1e-6 --n 300
compare "$data/bfi_cor.csv" "$bfi" 1e-6 --n 2800

echo "== scale scores, row names kept"
for impute in none mean median; do
  "$VORLAN" scores "$data/bfi_rows.csv" --groups "$bfi" --impute $impute -o "$data/scores.csv" 2>/dev/null
  Rscript tests/psych/scores.R "$data/bfi_rows.csv" "$data/scores.csv" "$bfi" $impute
done

echo "== scale scores' statistics from summaries of three parts, merged out of order"
Rscript -e 'suppressMessages(library(psych)); b <- bfi[, 1:25]; cut <- c(0, 900, 2000, nrow(b))
  for (j in 1:3) write.csv(b[(cut[j] + 1):cut[j + 1], ], sprintf("'"$data"'/part%d.csv", j), row.names = FALSE, na = "")'
for j in 1 2 3; do "$VORLAN" summarize "$data/part$j.csv" --groups "$bfi" -o "$data/part$j.vsum" 2>/dev/null; done
"$VORLAN" report "$data/part3.vsum" "$data/part1.vsum" "$data/part2.vsum" --groups "$bfi" --format json \
  -o "$data/parts.json" 2>/dev/null
Rscript tests/psych/scale_stats.R "$data/bfi.csv" "$bfi" 1e-12 "$data/parts.json"

echo "== the Python package"
for f in tests/fixtures/psych/bfi300.csv tests/fixtures/psych/bfi300_missing.csv; do
  PYTHONPATH=build/python /usr/bin/python3 tests/psych/python_report.py "$f" "$small" "$data/py.json"
  compare "$f" "$small" 1e-6 "$data/py.json"
done
PYTHONPATH=build/python /usr/bin/python3 tests/psych/python_report.py "$data/bfi.csv" "$bfi" "$data/py.json"
compare "$data/bfi.csv" "$bfi" 1e-6 "$data/py.json"

echo "== polychoric and tetrachoric correlations"
VORLAN="$VORLAN" Rscript tests/psych/ordinal.R "$data"
