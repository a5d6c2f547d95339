"""Reads the dynamic symbol table of every run-time module of a build and
fails when a module defines any symbol but its entry point: a module that
exports its copy of core's classes (or libstdc++'s templates) can bind to the
executable's, or the executable to its, across builds."""

import glob
import os
import subprocess
import sys

ENTRY = "nembra_module"


def defined_symbols(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True, check=True).stdout
    return [line.split()[-1] for line in out.splitlines() if line.strip()]


def main(build):
    modules = sorted(glob.glob(os.path.join(build, "nembra-*.so")))
    if not modules:
        print(f"no module in {build}")
        return 1
    failed = False
    for module in modules:
        symbols = defined_symbols(module)
        extra = [s for s in symbols if s != ENTRY]
        if ENTRY not in symbols or extra:
            failed = True
            print(f"{os.path.basename(module)}: entry point {'present' if ENTRY in symbols else 'MISSING'}, "
                  f"{len(extra)} more: {extra[:10]}")
        else:
            print(f"{os.path.basename(module)}: only {ENTRY}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
