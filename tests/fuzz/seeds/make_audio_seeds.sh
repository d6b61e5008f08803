#!/usr/bin/env bash
# Makes the small seed inputs of fuzz_wav and fuzz_mp3 (committed beside this
# script): WAV files of each accepted sample format, one with an extra chunk,
# and a few frames of MP3 (mono and stereo). Needs python3 and lame.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$here/fuzz_wav" "$here/fuzz_mp3"

python3 - "$here/fuzz_wav" "$tmp" <<'PY'
import math, struct, sys, wave
out, tmp = sys.argv[1], sys.argv[2]
def tone(channels, width, frames, rate):
    data = bytearray()
    for i in range(frames):
        v = math.sin(i * 0.3)
        for c in range(channels):
            if width == 1:
                data.append(int(128 + 100 * v) & 255)
            else:
                data += struct.pack('<h', int(12000 * v * (1 - c * 0.5)))
    return bytes(data)
for name, channels, width, frames, rate in [('mono8', 1, 1, 24, 8000), ('stereo16', 2, 2, 16, 22050)]:
    with wave.open('%s/%s' % (out, name), 'wb') as w:
        w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate)
        w.writeframes(tone(channels, width, frames, rate))
# an odd-sized LIST chunk (padded) before the data, a longer fmt chunk, a data size past the end
fmt = struct.pack('<HHIIHH', 1, 1, 11025, 22050, 2, 16) + b'\0\0'
chunks = b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'LIST' + struct.pack('<I', 3) + b'abc\0' + b'data' + struct.pack('<I', 0xFFFFFFFF) + tone(1, 2, 9, 11025)
open('%s/chunks' % out, 'wb').write(b'RIFF' + struct.pack('<I', 4 + len(chunks)) + b'WAVE' + chunks)
with wave.open('%s/long.wav' % tmp, 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(tone(1, 2, 2000, 8000))
with wave.open('%s/long2.wav' % tmp, 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(22050)
    w.writeframes(tone(2, 2, 2000, 22050))
PY
lame --quiet -m m -b 8 --resample 8 "$tmp/long.wav" "$here/fuzz_mp3/mono-8k"
lame --quiet -m j -b 32 --resample 22.05 "$tmp/long2.wav" "$here/fuzz_mp3/stereo-22k"
