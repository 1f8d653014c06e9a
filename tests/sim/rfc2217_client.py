#!/usr/bin/env python3
"""pyserial's RFC 2217 client as a peer of varlo-sim --listen, driven step by step.

usage: rfc2217_client.py URL STEP...
  SETTINGS     a line such as 1200,o,7,1 (parity n/e/o/m/s, stop bits 1, 1.5 or 2): pyserial
               sends it and waits until the server confirms every value
  send:HEX     writes these bytes
  expect:HEX   reads until these bytes have come (5 s at most) and compares them
Exits 0 when every step went as asked, 1 with the reason on standard error otherwise.
"""

import sys

import serial

PARITIES = {"n": serial.PARITY_NONE, "e": serial.PARITY_EVEN, "o": serial.PARITY_ODD,
            "m": serial.PARITY_MARK, "s": serial.PARITY_SPACE}
STOP_BITS = {"1": serial.STOPBITS_ONE, "1.5": serial.STOPBITS_ONE_POINT_FIVE,
             "2": serial.STOPBITS_TWO}


def configure(port, text):
    speed, parity, data, stop = text.split(",")
    port.apply_settings({"baudrate": int(speed), "bytesize": int(data),
                         "parity": PARITIES[parity], "stopbits": STOP_BITS[stop]})


def main():
    url, steps = sys.argv[1], sys.argv[2:]
    port = serial.serial_for_url(url, timeout=5)
    try:
        for step in steps:
            if step.startswith("send:"):
                port.write(bytes.fromhex(step[5:]))
            elif step.startswith("expect:"):
                expected = bytes.fromhex(step[7:])
                got = port.read(len(expected))
                if got != expected:
                    sys.exit("expected {} got {}".format(expected.hex(" "), got.hex(" ")))
            else:
                configure(port, step)
    except (serial.SerialException, ValueError) as error:
        sys.exit("{}: {}".format(step, error))
    finally:
        port.close()


if __name__ == "__main__":
    main()
