#!/usr/bin/python3
"""Finds and presses controls of a running program through the accessibility
bus, by their accessible names, as a screen reader user would reach them.

  atspi.py wait  PID NAME [SECONDS]   wait until a showing control is named NAME
  atspi.py press PID NAME [SECONDS]   ... then press (click) it
  atspi.py focus PID NAME [SECONDS]   ... then give it the keyboard focus
  atspi.py states PID NAME [SECONDS]  ... then print its states, one a line
  atspi.py names PID                  print the names of every showing control
  atspi.py audit PID                  print every showing node as a JSON line
  atspi.py tab-order PID COUNT        press Tab up to COUNT times; print each node
                                      the keyboard focus lands on as a JSON line

NAME may end with "*" to match a prefix. Exit status 0 when found, 1 when not.
"""
import json
import subprocess
import sys
import time

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        children = list(node)
    except Exception:
        return
    for child in children:
        yield from walk(child, depth + 1)


def matches(node, name):
    try:
        text = node.name or ""
    except Exception:
        return False
    if name.endswith("*"):
        return text.startswith(name[:-1])
    return text == name


def find(pid, name, seconds):
    deadline = time.monotonic() + seconds
    while True:
        app = application(pid)
        if app is not None:
            for node in walk(app):
                if matches(node, name) and showing(node):
                    return node
        if time.monotonic() > deadline:
            return None
        time.sleep(0.2)


# Item views are entered with Tab and walked with the arrow keys: their items
# are focusable without being Tab stops of their own.
ITEM_CONTAINERS = {"list", "list box", "table", "tree", "tree table", "combo box", "menu", "page tab list"}


def record(node):
    """What an audit needs of one node: role, name, states, where it is on
    the screen, and the text it shows."""
    states = [pyatspi.stateToString(s) for s in node.getState().getStates()]
    entry = {"role": node.getRoleName(), "name": node.name or "", "states": states}
    try:
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry["extents"] = [extents.x, extents.y, extents.width, extents.height]
    except Exception:
        entry["extents"] = [0, 0, 0, 0]
    try:
        text = node.queryText()
        entry["text"] = text.getText(0, -1)
    except Exception:
        pass
    return entry


def audit(pid):
    app = application(pid)
    if app is None:
        print(f"no application with pid {pid} on the bus", file=sys.stderr)
        return 1

    def intersect(a, b):
        left, top = max(a[0], b[0]), max(a[1], b[1])
        right, bottom = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
        return [left, top, max(0, right - left), max(0, bottom - top)]

    def visit(node, container, clip, depth):
        if depth > 60:
            return
        try:
            entry = record(node)
        except Exception:
            return  # gone while we looked
        if "showing" not in entry["states"]:
            return  # nothing below a hidden node shows either
        entry["container"] = container
        # What a scroll area or another ancestor leaves of it on the screen.
        clip = entry["extents"] if clip is None else intersect(clip, entry["extents"])
        entry["visible"] = clip
        print(json.dumps(entry), flush=False)
        inner = container
        if entry["role"] in ITEM_CONTAINERS:
            inner = entry["name"] or entry["role"]
        try:
            children = list(node)
        except Exception:
            return
        for child in children:
            if child is not None:
                visit(child, inner, clip, depth + 1)

    for window in app:
        if window is not None:
            visit(window, None, None, 1)
    return 0


def tab_order(pid, count):
    """Presses Tab and, after each press, waits for the focus event of the
    node that took the keyboard. Ends when the cycle comes round to the first
    node again, or when three presses in a row move the focus nowhere."""
    from gi.repository import GLib

    landed = []

    def on_focus(event):
        try:
            if event.detail1 == 1 and event.source.get_process_id() == pid:
                landed.append(record(event.source))
        except Exception:
            pass

    listener = pyatspi.Registry
    listener.registerEventListener(on_focus, "object:state-changed:focused")
    context = GLib.MainContext.default()
    reached = []
    silent = 0
    try:
        for _ in range(count):
            landed.clear()
            subprocess.run(["xdotool", "key", "Tab"], check=False)
            deadline = time.monotonic() + 1.5
            while not landed and time.monotonic() < deadline:
                if not context.iteration(False):
                    time.sleep(0.01)
            # Let a burst of events settle: the last focused node is the one that holds it.
            settle = time.monotonic() + 0.05
            while time.monotonic() < settle:
                if not context.iteration(False):
                    time.sleep(0.01)
            if not landed:
                silent += 1
                if silent >= 3:
                    print(json.dumps({"stuck": True}))
                    break
                continue
            silent = 0
            node = landed[-1]
            key = (node["role"], node["name"], tuple(node["extents"]))
            if reached and key == reached[0]:
                break
            reached.append(key)
            print(json.dumps(node), flush=True)
    finally:
        listener.deregisterEventListener(on_focus, "object:state-changed:focused")
    return 0


def main(argv):
    command, pid = argv[1], int(argv[2])
    if command == "audit":
        return audit(pid)
    if command == "tab-order":
        return tab_order(pid, int(argv[3]))
    if command == "names":
        app = application(pid)
        for node in walk(app):
            if showing(node) and node.name:
                print(f"{node.getRoleName()}: {node.name}")
        return 0
    name = argv[3]
    seconds = float(argv[4]) if len(argv) > 4 else 20.0
    node = find(pid, name, seconds)
    if node is None:
        print(f"no showing control named {name!r}", file=sys.stderr)
        return 1
    if command == "press":
        action = node.queryAction()
        names = [action.getName(index) for index in range(action.nActions)]
        preferred = [i for i, n in enumerate(names) if n.lower() in ("press", "click", "toggle", "activate")]
        action.doAction(preferred[0] if preferred else 0)
    elif command == "focus":
        node.queryComponent().grabFocus()
    elif command == "states":
        for state in node.getState().getStates():
            print(pyatspi.stateToString(state))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
