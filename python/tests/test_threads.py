from concurrent.futures import ThreadPoolExecutor

import numpy as np

import vorlan
from conftest import same_bits


def test_threads_on_distinct_matrices_match_one_thread():
    rng = np.random.default_rng(12)
    mats = []
    for _ in range(8):
        x = rng.standard_normal((400, 150))
        mats.append(np.corrcoef(x, rowvar=False))
    groups = [list(range(k, 150, 5)) for k in range(5)]

    def work(r):
        m = vorlan.mimm(r, groups)
        return (vorlan.proportionality(r), vorlan.chain_order(r), m.loadings, m.residuals)

    alone = [work(r) for r in mats]
    with ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(work, mats * 2))
    for k, got in enumerate(together):
        for a, b in zip(got, alone[k % len(mats)]):
            assert same_bits(a, b)
