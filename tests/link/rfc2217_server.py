#!/usr/bin/env python3
"""A small RFC 2217 server for the link tests, on pyserial's PortManager.

It listens on 127.0.0.1 (at --port, or at a free port), serves one client at a time in front
of a serial port URL (--device, loop:// by default: what the client sends comes back), and
prints on standard output, flushed:
  PORT <n>                                          once it listens
  STATE <baud> <bits> <parity> <stop> dtr=<0|1> rts=<0|1>   whenever the line changes
It ends when its standard input closes, so it never outlives the test that started it.
"""

import argparse
import os
import select
import socket
import sys

import serial
import serial.rfc2217


class Connection:
    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def state_of(port):
    return "STATE {} {} {} {:g} dtr={:d} rts={:d}".format(
        port.baudrate, port.bytesize, port.parity, port.stopbits, port.dtr, port.rts)


def parent_gone():
    readable, _, _ = select.select([sys.stdin], [], [], 0)
    return bool(readable) and os.read(sys.stdin.fileno(), 1024) == b""


def serve(sock, port, last_state):
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    manager = serial.rfc2217.PortManager(port, Connection(sock))
    while True:
        readable, _, _ = select.select([sock, sys.stdin], [], [], 0.01)
        if sys.stdin in readable and parent_gone():
            sys.exit(0)
        if sock in readable:
            try:
                data = sock.recv(4096)
            except ConnectionResetError:
                data = b""
            if not data:
                return last_state
            out = b"".join(manager.filter(data))
            if out:
                port.write(out)
        waiting = port.in_waiting
        if waiting:
            sock.sendall(b"".join(manager.escape(port.read(waiting))))
        state = state_of(port)
        if state != last_state:
            print(state, flush=True)
            last_state = state


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", default="loop://")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    port = serial.serial_for_url(args.device, timeout=0)
    port.dtr = port.rts = False
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(1)
    print("PORT", listener.getsockname()[1], flush=True)

    last_state = None
    while True:
        readable, _, _ = select.select([listener, sys.stdin], [], [])
        if sys.stdin in readable and parent_gone():
            return
        if listener in readable:
            sock, _ = listener.accept()
            with sock:
                last_state = serve(sock, port, last_state)
            # Like a local port at close: the lines drop until the next client raises them.
            port.dtr = port.rts = False


if __name__ == "__main__":
    main()
