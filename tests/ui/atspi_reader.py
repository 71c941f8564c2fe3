#!/usr/bin/python3
# Reads an application's window as a screen reader does, over AT-SPI, on commands from the test
# (one a line on stdin), and answers each with one JSON object on a line of stdout:
#   wait ROLE<TAB>NAME   waits up to 30 s for a showing control  -> {"found": bool}
#   controls             every showing control                   -> {"controls": [...]}
#   press ROLE<TAB>NAME  runs the control's Press action         -> {"pressed": NAME}
#   quit
# Nothing is cached: every answer is read from the application at that moment.
import json
import sys
import time

import pyatspi
from gi.repository import Atspi

APP = sys.argv[1]
ROLES = ("push button", "check box", "page tab", "entry", "password text", "label", "static",
         "text", "heading")


def answer(obj):
    print(json.dumps(obj), flush=True)


def find_app():
    deadline = time.time() + 30
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == APP:
                return app
        time.sleep(0.3)
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def walk(node, visit, depth=0):
    if node is None or depth > 60:
        return
    try:
        visit(node)
        children = list(node)
    except Exception:
        return
    for child in children:
        walk(child, visit, depth + 1)


def actions_of(node):
    try:
        action = node.queryAction()
        return [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        return []


def controls(app):
    app.clear_cache()
    out = []

    def visit(node):
        role = node.getRoleName()
        if role in ROLES and showing(node):
            out.append({"role": role, "name": node.name or "", "actions": actions_of(node)})

    walk(app, visit)
    return out


def find(app, role, name):
    app.clear_cache()
    found = []

    def visit(node):
        if not found and node.getRoleName() == role and node.name == name and showing(node):
            found.append(node)

    walk(app, visit)
    return found[0] if found else None


app = find_app()
if app is None:
    answer({"error": "application not found on the accessibility bus"})
    sys.exit(2)
app.set_cache_mask(Atspi.Cache.NONE)

for line in sys.stdin:
    command, _, rest = line.rstrip("\n").partition(" ")
    role, _, name = rest.partition("\t")
    if command == "quit":
        break
    if command == "controls":
        answer({"controls": controls(app)})
    elif command == "wait":
        node = None
        deadline = time.time() + 30
        while node is None and time.time() < deadline:
            node = find(app, role, name)
            if node is None:
                time.sleep(0.3)
        answer({"found": node is not None})
    elif command == "press":
        node = find(app, role, name)
        names = actions_of(node) if node is not None else []
        if "Press" not in names:
            answer({"error": "nothing to press: " + role + " " + name})
            continue
        node.queryAction().doAction(names.index("Press"))
        answer({"pressed": name})
    else:
        answer({"error": "unknown command " + command})
