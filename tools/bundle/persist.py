#!/usr/bin/python3
"""Writer and reader of the game's persistent files ("settings.lua",
"highscores.lua", "bi_data.lua" in the documents folder).

    persist.py encode --settings data/flindor-settings.json IN.txt OUT.lua
    persist.py decode --settings data/flindor-settings.json IN.lua OUT.txt

A persistent file is the table text (top-level assignments such as
`settings = { volume = 0.5 }`) enciphered with AES-256-CBC, PKCS#7 padding and
an all-zero IV under the settings file's "persistentKey"; there is no archive
inside. "-" reads standard input or writes standard output. Encode replaces
the output only once it is complete.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from flindor_settings import ToolError, cipher, read_key  # noqa: E402
from pack import write_replacing  # noqa: E402


def read_input(path):
    if path == "-":
        return sys.stdin.buffer.read()
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        raise ToolError("cannot read %s: %s" % (path, e.strerror))


def write_output(path, data):
    if path == "-":
        sys.stdout.buffer.write(data)
        sys.stdout.buffer.flush()
    else:
        write_replacing(path, data)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Enciphers or deciphers a persistent table file.")
    parser.add_argument("command", choices=["encode", "decode"],
                        help="encode: table text to persistent file; decode: the reverse")
    parser.add_argument("--settings", required=True, help="settings file holding \"persistentKey\"")
    parser.add_argument("input", help="file to read, - for standard input")
    parser.add_argument("output", help="file to write, - for standard output")
    args = parser.parse_args(argv)
    try:
        key = read_key(args.settings, "persistentKey")
        data = read_input(args.input)
        if args.command == "encode":
            result = cipher(key, data)
        else:
            try:
                result = cipher(key, data, decipher=True)
            except ToolError:
                raise ToolError("%s does not decipher with the persistent key of %s" % (args.input, args.settings))
        write_output(args.output, result)
    except ToolError as e:
        print("persist.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
