#!/usr/bin/python3
# Lists the sign-in window's controls as a screen reader sees them over AT-SPI, then presses
# "Sign in" through the accessibility action. Prints one JSON object per line.
import json
import sys
import time

import pyatspi

APP = sys.argv[1]


def find_app():
    deadline = time.time() + 30
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == APP:
                return app
        time.sleep(0.3)
    return None


def walk(node, out, depth=0):
    if node is None or depth > 60:
        return
    try:
        role = node.getRoleName()
        name = node.name or ""
        states = node.getState()
        showing = states.contains(pyatspi.STATE_SHOWING)
    except Exception:
        return
    if showing and role in ("push button", "check box", "page tab", "entry", "password text",
                            "label", "static", "text", "heading"):
        actions = []
        try:
            action = node.queryAction()
            actions = [action.getName(i) for i in range(action.nActions)]
        except NotImplementedError:
            pass
        out.append({"role": role, "name": name, "actions": actions})
    for child in node:
        walk(child, out, depth + 1)


def find(node, role, name, depth=0):
    if node is None or depth > 60:
        return None
    if node.getRoleName() == role and node.name == name:
        return node
    for child in node:
        found = find(child, role, name, depth + 1)
        if found is not None:
            return found
    return None


app = find_app()
if app is None:
    print(json.dumps({"error": "application not found on the accessibility bus"}))
    sys.exit(2)

# The sign-in screen follows the start-up animation.
button = None
deadline = time.time() + 30
while button is None and time.time() < deadline:
    button = find(app, "push button", "Sign in")
    if button is None:
        time.sleep(0.3)
if button is None:
    print(json.dumps({"error": "no Sign in button"}))
    sys.exit(3)

controls = []
walk(app, controls)
print(json.dumps({"controls": controls}), flush=True)

action = button.queryAction()
names = [action.getName(i) for i in range(action.nActions)]
action.doAction(names.index("Press"))
print(json.dumps({"pressed": "Sign in"}), flush=True)
