"""The settings file "flindor-settings.json" and the cipher of the game's
files, shared by pack.py and persist.py.

The cipher is AES-256-CBC with PKCS#7 padding and an all-zero IV, run by the
`openssl enc` command so that the tools share no code with the game's reader.
"""

import json
import re
import subprocess

KEY_PATTERN = re.compile(r"[0-9A-Fa-f]{64}")
ZERO_IV = "0" * 32


class ToolError(Exception):
    """A failure reported to the user as one line, without a traceback."""


def read_key(settings_path, member):
    """The key `member` of the settings file as 64 hexadecimal digits.
    The messages name the file and the member, never the value."""
    try:
        with open(settings_path, "r", encoding="utf-8") as f:
            settings = json.load(f)
    except OSError as e:
        raise ToolError("cannot read settings file %s: %s" % (settings_path, e.strerror))
    except ValueError:
        raise ToolError("settings file %s is not valid JSON" % settings_path)
    if not isinstance(settings, dict):
        raise ToolError("settings file %s is not a JSON object" % settings_path)
    if member not in settings:
        raise ToolError('settings file %s has no member "%s"' % (settings_path, member))
    value = settings[member]
    if not isinstance(value, str) or not KEY_PATTERN.fullmatch(value):
        raise ToolError('settings file %s: member "%s" must be 64 hexadecimal digits (a key of 32 bytes)'
                        % (settings_path, member))
    return value.lower()


def cipher(key_hex, data, decipher=False):
    """Enciphers (or deciphers) bytes with `openssl enc`; returns the result.
    A failed decipher (wrong key, damaged data) raises ToolError."""
    command = ["openssl", "enc", "-aes-256-cbc", "-nosalt", "-K", key_hex, "-iv", ZERO_IV]
    if decipher:
        command.append("-d")
    try:
        result = subprocess.run(command, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as e:
        raise ToolError("cannot run openssl: %s" % e.strerror)
    if result.returncode != 0:
        # openssl's own message does not contain the key.
        reason = result.stderr.decode("utf-8", "replace").strip().splitlines()
        raise ToolError("openssl could not %s the data%s" % ("decipher" if decipher else "encipher",
                                                            ": " + reason[0] if reason else ""))
    return result.stdout
