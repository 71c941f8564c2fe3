#!/usr/bin/python3
# Reads an application's window as a screen reader does, over AT-SPI, on commands from the test
# (one a line on stdin), and answers each with one JSON object on a line of stdout:
#   wait ROLE<TAB>NAME   waits up to 30 s for a showing control  -> {"found": bool}
#   controls             every showing control                   -> {"controls": [...]}
#   press ROLE<TAB>NAME  runs the control's Press action         -> {"pressed": NAME}
#   locate ROLE<TAB>TEXT waits up to 30 s for a showing node whose name starts with TEXT
#                        -> {"name": NAME, "extents": [x, y, w, h]} or {"found": false}
#   place ROLE<TAB>NAME  the same for a node named exactly NAME
#   names ROLE           the names of every showing node of ROLE -> {"names": [...]}
#   focused              the deepest showing node that has the keyboard focus
#                        -> {"role": ROLE, "name": NAME} (both "" when none has)
#   audit                every showing node of the window, with what a checker needs:
#                        -> {"window": [x, y, w, h], "nodes": [{"role", "name", "description",
#                            "states": [...], "extents": [x, y, w, h], "inside": "...",
#                            "keyboard": ROLE}, ...]}
#                        Extents are in screen coordinates; "inside" names the nearest named
#                        ancestors, to say where a node is when a check fails; "keyboard" is
#                        the role of the nearest focusable ancestor ("" for none).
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


STATES = {"focusable": pyatspi.STATE_FOCUSABLE, "focused": pyatspi.STATE_FOCUSED,
          "editable": pyatspi.STATE_EDITABLE, "checked": pyatspi.STATE_CHECKED,
          "selected": pyatspi.STATE_SELECTED}


def extents_of(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [box.x, box.y, box.width, box.height]
    except NotImplementedError:
        return None


def audit(app):
    app.clear_cache()
    nodes = []
    window = None

    # Every node is visited, showing or not: an item at opacity 0 reports itself as not showing,
    # but its children do not inherit that, and a screen reader still finds them.
    # `keyboard` is the nearest focusable ancestor's role: a list or a menu gives its rows the
    # focus with the arrow keys, so they need no Tab stop of their own.
    def visit(node, inside, keyboard, depth):
        nonlocal window
        if node is None or depth > 60:
            return
        try:
            role = node.getRoleName()
            name = node.name or ""
            states = node.getState()
            children = list(node)
        except Exception:
            return
        if states.contains(pyatspi.STATE_SHOWING):
            if window is None and role in ("frame", "window"):
                window = extents_of(node)
            nodes.append({"role": role, "name": name, "description": node.description or "",
                          "states": [k for k, v in STATES.items() if states.contains(v)],
                          "extents": extents_of(node), "inside": " > ".join(inside[-3:]),
                          "keyboard": keyboard})
        below = inside + [role + " " + name] if name else inside
        if states.contains(pyatspi.STATE_FOCUSABLE):
            keyboard = role
        for child in children:
            visit(child, below, keyboard, depth + 1)

    visit(app, [], "", 0)
    return {"window": window, "nodes": nodes}


def focused(app):
    # Only states and children are read, and hidden subtrees (closed sheets, pooled rows) are
    # left out: a full walk of a busy window takes seconds, and a test asks this after every key.
    app.clear_cache()
    last = None

    def visit(node, depth):
        nonlocal last
        if node is None or depth > 60:
            return
        try:
            states = node.getState()
            if depth > 0 and not states.contains(pyatspi.STATE_SHOWING):
                return
            if states.contains(pyatspi.STATE_FOCUSED):
                last = node
            children = list(node)
        except Exception:
            return
        for child in children:
            visit(child, depth + 1)

    visit(app, 0)
    if last is None:
        return {"role": "", "name": ""}
    return {"role": last.getRoleName(), "name": last.name or ""}


def find(app, role, name, prefix=False):
    app.clear_cache()
    found = []

    def matches(text):
        return (text or "").startswith(name) if prefix else text == name

    def visit(node):
        if not found and node.getRoleName() == role and matches(node.name) and showing(node):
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
    elif command == "audit":
        answer(audit(app))
    elif command == "focused":
        answer(focused(app))
    elif command == "wait":
        node = None
        deadline = time.time() + 30
        while node is None and time.time() < deadline:
            node = find(app, role, name)
            if node is None:
                time.sleep(0.3)
        answer({"found": node is not None})
    elif command in ("locate", "place"):
        node = None
        deadline = time.time() + 30
        while node is None and time.time() < deadline:
            node = find(app, role, name, prefix=command == "locate")
            if node is None:
                time.sleep(0.3)
        answer({"name": node.name, "extents": extents_of(node)} if node is not None
               else {"found": False})
    elif command == "names":
        app.clear_cache()
        seen = []

        def collect(node):
            if node.getRoleName() == role and showing(node):
                seen.append(node.name or "")

        walk(app, collect)
        answer({"names": seen})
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
