#!/usr/bin/env python3
"""The includes between the rooms of src/ (one library each), as text or as a Graphviz drawing.

    scripts/include_graph.py            files per folder, the room-to-room includes, the checks
    scripts/include_graph.py --dot      the same graph in Graphviz form (dot -Tsvg)

A room is a folder below src/ with its library (core/actions is part of core; the
headers in optimize/ itself are what the steps and the run share). Checks (exit status 1 when one fails): no cycle between rooms,
and the command line (cli) and the GUI (gui) include nothing of each other, but for the
one file that dispatches `kelvara gui`.
"""
import re
import sys
from collections import defaultdict
from pathlib import Path

SRC = Path(__file__).resolve().parent.parent / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Rooms that must not include each other, and the one file allowed to cross.
APART = [("cli", "gui")]
DISPATCH = {"cli/command_syntax.cpp"}


# Subfolders that belong to their parent's library.
PART_OF = {"core/actions": "core"}


def folder_of(rel: str) -> str:
    return str(Path(rel).parent)


def room_of(folder: str) -> str:
    return PART_OF.get(folder, folder)


def main() -> int:
    files = sorted(p for p in SRC.rglob("*") if p.suffix in (".h", ".cpp"))
    per_folder = defaultdict(int)
    edges = defaultdict(int)  # (from folder, to folder) -> number of includes
    crossings = []
    for path in files:
        rel = str(path.relative_to(SRC))
        src = folder_of(rel)
        per_folder[src] += 1
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if not (SRC / target).exists():
                continue
            room_src, room_dst = room_of(src), room_of(folder_of(target))
            if room_src == room_dst:
                continue
            edges[(room_src, room_dst)] += 1
            for a, b in APART:
                if {room_src, room_dst} == {a, b} and rel not in DISPATCH:
                    crossings.append(f"{rel} includes {target}")

    graph = defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
    cycles = find_cycles(graph)

    if "--dot" in sys.argv[1:]:
        print("digraph includes {\n  rankdir=LR; node [shape=box];")
        rooms = defaultdict(int)
        for f, n in per_folder.items():
            rooms[room_of(f)] += n
        for r, n in sorted(rooms.items()):
            print(f'  "{r}" [label="{r}\\n{n} files"];')
        for (a, b), n in sorted(edges.items()):
            print(f'  "{a}" -> "{b}" [label="{n}"];')
        print("}")
    else:
        print("files per folder:")
        for f, n in sorted(per_folder.items()):
            print(f"  {f:24} {n:4}")
        print("includes between rooms (from -> to: how many):")
        for (a, b), n in sorted(edges.items()):
            print(f"  {a:24} -> {b:24} {n:4}")
        print("cycles between rooms:", "none" if not cycles else "; ".join(" -> ".join(c) for c in cycles))
        print("between the command line and the GUI:", "only the dispatch" if not crossings else "")
        for c in crossings:
            print("  " + c)
    return 1 if cycles or crossings else 0


def find_cycles(graph):
    """Every elementary cycle found by a depth-first walk (one per back edge)."""
    cycles, state, stack = [], {}, []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in sorted(graph.get(n, ())):
            if state.get(m) == 1:
                cycles.append(stack[stack.index(m):] + [m])
            elif m not in state:
                visit(m)
        stack.pop()
        state[n] = 2

    for n in sorted(graph):
        if n not in state:
            visit(n)
    return cycles


if __name__ == "__main__":
    sys.exit(main())
