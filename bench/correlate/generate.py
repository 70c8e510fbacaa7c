#!/usr/bin/env python3
"""Writes a CSV of questionnaire item scores for the correlation benchmark.

Items load on a few latent traits (ten items per trait), and each score is
the item's latent response cut into the categories 1..5, so the columns
correlate as real scales do. A share of the scores is written as NA.
"""
import argparse
import sys

import numpy as np


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="the CSV file to write")
    parser.add_argument("--respondents", type=int, default=100_000)
    parser.add_argument("--items", type=int, default=200)
    parser.add_argument("--missing", type=float, default=0.01, help="share of NA scores (default 0.01)")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.respondents < 1 or args.items < 1 or not 0 <= args.missing < 1:
        parser.error("respondents and items must be positive and missing in [0, 1)")

    rng = np.random.default_rng(args.seed)
    traits = max(1, args.items // 10)
    trait_of = np.arange(args.items) % traits
    loading = rng.uniform(0.4, 0.8, args.items)
    cuts = np.array([-1.5, -0.5, 0.5, 1.5])
    # Scores as bytes: one digit each, NA where missing.
    token = np.array([b"NA", b"1", b"2", b"3", b"4", b"5"], dtype=object)
    names = ",".join(f"item{k + 1}" for k in range(args.items))
    with open(args.output, "wb") as out:
        out.write(names.encode() + b"\n")
        block = 10_000
        for start in range(0, args.respondents, block):
            rows = min(block, args.respondents - start)
            latent = rng.standard_normal((rows, traits))
            noise = rng.standard_normal((rows, args.items))
            response = latent[:, trait_of] * loading + noise * np.sqrt(1 - loading**2)
            score = np.searchsorted(cuts, response) + 1
            score[rng.random((rows, args.items)) < args.missing] = 0
            lines = [b",".join(row) for row in token[score]]
            out.write(b"\n".join(lines) + b"\n")
    print(f"{args.output}: {args.respondents} respondents x {args.items} items", file=sys.stderr)


if __name__ == "__main__":
    main()
