# stage: the correlation benchmark script, on a small input (20,000 x 200) against pandas
# packages: cmake g++ libcli11-dev nlohmann-json3-dev libfmt-dev libgtest-dev libgmock-dev python3-numpy python3-pandas libeigen3-dev libboost-math-dev librandom123-dev
. .ci/lib.sh
ci_build main vorlan_cli
/usr/bin/python3 bench/correlate/compare.py --respondents 20000 --runs 1
