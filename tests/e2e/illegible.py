#!/usr/bin/env python3
"""Reads a pane captured with its colours (tmux capture-pane -p -e) and prints
each character that would not show: one "ROW COL CHAR fg=N bg=N" line per
cell (from 1) whose foreground is its background. Colours are those a
terminal shows: the default foreground is light grey and the default
background black, bold makes colours 0-7 bright, reverse swaps the two.
Prints nothing when every character shows."""
import re
import sys

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER = re.compile(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|.)")


def apply(params, st):
    p = [int(x) if x else 0 for x in re.split("[;:]", params)] if params else [0]
    i = 0
    while i < len(p):
        v = p[i]
        if v == 0:
            st.update(fg=None, bg=None, bold=False, rev=False)
        elif v == 1:
            st["bold"] = True
        elif v == 22:
            st["bold"] = False
        elif v == 7:
            st["rev"] = True
        elif v == 27:
            st["rev"] = False
        elif 30 <= v <= 37:
            st["fg"] = v - 30
        elif 90 <= v <= 97:
            st["fg"] = v - 90 + 8
        elif v == 39:
            st["fg"] = None
        elif 40 <= v <= 47:
            st["bg"] = v - 40
        elif 100 <= v <= 107:
            st["bg"] = v - 100 + 8
        elif v == 49:
            st["bg"] = None
        elif v in (38, 48) and i + 2 < len(p) and p[i + 1] == 5:
            st["fg" if v == 38 else "bg"] = p[i + 2]
            i += 2
        i += 1


def shown(st):
    fg = 7 if st["fg"] is None else st["fg"]
    bg = 0 if st["bg"] is None else st["bg"]
    if st["bold"] and fg < 8:
        fg += 8
    return (bg, fg) if st["rev"] else (fg, bg)


def main():
    st = dict(fg=None, bg=None, bold=False, rev=False)
    for row, line in enumerate(sys.stdin.read().split("\n"), start=1):
        col, i = 0, 0
        while i < len(line):
            m = SGR.match(line, i)
            if m:
                apply(m.group(1), st)
                i = m.end()
                continue
            m = OTHER.match(line, i)
            if line[i] == "\x1b" and m:
                i = m.end()
                continue
            ch = line[i]
            col += 1
            i += 1
            fg, bg = shown(st)
            if ch != " " and fg == bg:
                print(f"{row} {col} {ch} fg={fg} bg={bg}")


if __name__ == "__main__":
    main()
