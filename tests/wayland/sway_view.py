#!/usr/bin/env python3
"""Prints where sway shows the window of a process: reads `swaymsg -t get_tree
-r` on standard input and prints "x y width height floating" for the view
whose pid is the argument (its content, in output pixels), or nothing when
there is none; then 1 when it has the focus, else 0."""
import json
import sys


def views(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from views(child)


def main():
    pid = int(sys.argv[1])
    for node in views(json.load(sys.stdin)):
        if node.get("pid") == pid and node.get("window_rect"):
            rect, content = node["rect"], node["window_rect"]
            floating = 1 if node.get("type") == "floating_con" else 0
            print(rect["x"] + content["x"], rect["y"] + content["y"], content["width"],
                  content["height"], floating, 1 if node.get("focused") else 0)
            return


main()
