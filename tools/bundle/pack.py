#!/usr/bin/python3
"""Bundle packer: turns a plain Lua text into the game's enciphered bundle
file.

    pack.py --settings data/flindor-settings.json IN.lua OUT.lua

The output is a 7z archive holding one LZMA-compressed entry (the input, named
by its base name), made with the `7z` tool (p7zip), then enciphered with
AES-256-CBC, PKCS#7 padding and an all-zero IV under the settings file's
"bundleKey" (`openssl enc -aes-256-cbc -nosalt -K <key> -iv 0`). The output
is replaced only once it is complete; the archive carries no time stamps, so
the same input and key give the same file.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from flindor_settings import ToolError, cipher, read_key  # noqa: E402


def make_archive(source, workdir):
    """A 7z archive of one LZMA entry named after the source's base name; its bytes."""
    name = os.path.basename(source)
    staged = os.path.join(workdir, "src")
    os.mkdir(staged)
    shutil.copyfile(source, os.path.join(staged, name))
    archive = os.path.join(workdir, "entry.7z")
    command = ["7z", "a", "-t7z", "-m0=LZMA", "-mx=9", "-mtm=off", "-mtc=off", "-mta=off",
               "-bd", "-y", "--", archive, name]
    try:
        result = subprocess.run(command, cwd=staged, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    except OSError as e:
        raise ToolError("cannot run 7z: %s" % e.strerror)
    if result.returncode != 0:
        raise ToolError("7z failed on %s:\n%s" % (source, result.stdout.decode("utf-8", "replace")))
    with open(archive, "rb") as f:
        return f.read()


def write_replacing(path, data):
    """Writes data beside path and renames it over path once it is complete."""
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, temporary = tempfile.mkstemp(prefix=".pack-", dir=folder)
    try:
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def pack(source, output, settings):
    key = read_key(settings, "bundleKey")
    if not os.path.isfile(source):
        raise ToolError("no such file: %s" % source)
    with tempfile.TemporaryDirectory(prefix="flindor-pack-") as workdir:
        archive = make_archive(source, workdir)
    write_replacing(output, cipher(key, archive))


def main(argv=None):
    parser = argparse.ArgumentParser(description="Packs a plain Lua text into an enciphered bundle file.")
    parser.add_argument("--settings", required=True, help="settings file holding \"bundleKey\"")
    parser.add_argument("input", help="plain Lua text")
    parser.add_argument("output", help="bundle file to write")
    args = parser.parse_args(argv)
    try:
        pack(args.input, args.output, args.settings)
    except ToolError as e:
        print("pack.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
