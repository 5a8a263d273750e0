#!/usr/bin/python3
"""A listening screen reader for the benchmarks: on the accessibility bus,
it asks for the events that Orca follows, so that every program on the bus
sends them, and it reads the name and role of what gains the focus. It
runs until it is ended, then prints how many events it received."""

import signal
import sys

import pyatspi

EVENTS = [
    "focus:",
    "object:state-changed:focused",
    "object:state-changed:showing",
    "object:state-changed:selected",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:children-changed:add",
    "object:children-changed:remove",
    "object:text-changed:insert",
    "object:text-changed:delete",
    "object:text-caret-moved",
    "object:selection-changed",
    "object:active-descendant-changed",
    "object:visible-data-changed",
    "window:activate",
    "window:deactivate",
]
received = 0


def heard(event):
    global received
    received += 1
    if event.type.startswith("object:state-changed:focused") and event.detail1:
        try:
            event.source.name, event.source.getRoleName()  # what a reader speaks
        except Exception:
            pass


def leave(*_):
    print(f"screen reader: {received} events", file=sys.stderr)
    pyatspi.Registry.stop()


signal.signal(signal.SIGTERM, leave)
pyatspi.Registry.registerEventListener(heard, *EVENTS)
pyatspi.Registry.start()
