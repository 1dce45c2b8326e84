"""Whether the user's display can be reached from inside the trial's network namespace.

A network namespace has abstract sockets and TCP of its own: a Wayland socket or an X11 socket
file (/tmp/.X11-unix/X<n>) can be reached, an X display over TCP or an abstract socket cannot.
Exits 0 when one socket accepts a connection, else says why on standard error and exits 1.
"""
import os
import re
import socket
import sys


def connects(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.settimeout(2)
        s.connect(path)
        return True
    except OSError:
        return False
    finally:
        s.close()


def main():
    wayland = os.environ.get("WAYLAND_DISPLAY", "")
    if wayland:
        path = wayland if wayland.startswith("/") else os.path.join(os.environ.get("XDG_RUNTIME_DIR", ""), wayland)
        if connects(path):
            return 0
    display = os.environ.get("DISPLAY", "")
    match = re.fullmatch(r"(unix)?:(\d+)(\.\d+)?", display)
    if match and connects("/tmp/.X11-unix/X" + match.group(2)):
        return 0
    if not wayland and not display:
        why = "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)"
    elif display and not match:
        why = "the display %s is reached over the network, which the namespace cannot see" % display
    else:
        why = "the display's socket cannot be reached from inside the namespace"
    sys.stderr.write("try-wizard: %s; the wizard cannot be shown.\n" % why)
    return 1


if __name__ == "__main__":
    sys.exit(main())
