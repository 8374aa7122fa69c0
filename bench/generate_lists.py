#!/usr/bin/env python3
"""Write the blocklists and the hosts file of the bench's list update.

Five hosts-format lists of 400,000 names each, 200,000 of them the same in all five (so
2,000,000 names, 1,200,000 different), each list in its own order, plus a hosts file of 200
lines of the person's own and every list name once more, one a line, for `sort -u`.
Deterministic for a given seed.

    generate_lists.py --output-dir DIR      # DIR/list1.txt ... DIR/list5.txt,
                                            # DIR/hosts, DIR/names
"""

import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_hosts import host_name  # noqa: E402


def distinct_names(rng, count):
    seen = set()
    out = []
    while len(out) < count:
        name = host_name(rng)
        if name not in seen:
            seen.add(name)
            out.append(name)
    return out


def own_hosts(rng, lines):
    out = [
        "# /etc/hosts: static table lookup for hostnames",
        "127.0.0.1\tlocalhost",
        "127.0.1.1\tworkstation.home.arpa workstation",
        "::1\tlocalhost ip6-localhost ip6-loopback",
        "",
    ]
    while len(out) < lines:
        shape = rng.random()
        if shape < 0.6:
            out.append(f"192.168.{rng.randint(0, 9)}.{rng.randint(2, 254)}\t{host_name(rng)}")
        elif shape < 0.85:
            out.append(f"0.0.0.0 {host_name(rng)}")
        elif shape < 0.95:
            out.append(f"# {host_name(rng)} is ours")
        else:
            out.append("")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("--lists", type=int, default=5)
    parser.add_argument("--names", type=int, default=400_000, help="names in each list")
    parser.add_argument("--shared", type=int, default=200_000, help="names in every list")
    parser.add_argument("--own-lines", type=int, default=200)
    parser.add_argument("--seed", type=int, default=16)
    args = parser.parse_args()
    if not 0 <= args.shared <= args.names:
        parser.error("--shared must be between 0 and --names")

    rng = random.Random(args.seed)
    own = args.names - args.shared
    pool = distinct_names(rng, args.shared + own * args.lists)
    shared = pool[:args.shared]
    os.makedirs(args.output_dir, exist_ok=True)
    with open(os.path.join(args.output_dir, "names"), "w", newline="\n") as names_out:
        for i in range(args.lists):
            start = args.shared + own * i
            names = shared + pool[start:start + own]
            random.Random(f"{args.seed}:{i}").shuffle(names)
            path = os.path.join(args.output_dir, f"list{i + 1}.txt")
            with open(path, "w", newline="\n") as out:
                out.write(f"# Bench list {i + 1}: {len(names)} names\n# generated, seed {args.seed}\n\n")
                out.writelines(f"0.0.0.0 {name}\n" for name in names)
            names_out.writelines(f"{name}\n" for name in names)
    with open(os.path.join(args.output_dir, "hosts"), "w", newline="\n") as out:
        out.writelines(f"{line}\n" for line in own_hosts(random.Random(f"{args.seed}:own"),
                                                            args.own_lines))
    print(f"{args.lists} lists of {args.names} names ({args.shared} in all) in {args.output_dir}",
          file=sys.stderr)


if __name__ == "__main__":
    main()
