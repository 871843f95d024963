#!/usr/bin/python3
"""Finds and presses controls of a running program through the accessibility
bus, by their accessible names, as a screen reader user would reach them.

  atspi.py wait  PID NAME [SECONDS]   wait until a showing control is named NAME
  atspi.py press PID NAME [SECONDS]   ... then press (click) it
  atspi.py focus PID NAME [SECONDS]   ... then give it the keyboard focus
  atspi.py states PID NAME [SECONDS]  ... then print its states, one a line
  atspi.py names PID                  print the names of every showing control

NAME may end with "*" to match a prefix. Exit status 0 when found, 1 when not.
"""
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


def main(argv):
    command, pid = argv[1], int(argv[2])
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
