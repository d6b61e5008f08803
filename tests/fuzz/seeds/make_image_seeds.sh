#!/usr/bin/env bash
# Makes the small seed inputs of fuzz_imagereader and fuzz_pvr (committed
# beside this script). fuzz_imagereader's first byte picks the kind:
# 0 BMP, 1 TGA, 2 JPG, 3 PNG, 4 PVR (modulo 5).
# Needs ImageMagick's convert and python3.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
out="$here/fuzz_imagereader"
pvr="$here/fuzz_pvr"
mkdir -p "$out" "$pvr"

prefix() { # prefix BYTE SRC DST
  { printf "\\x$(printf %02x "$1")"; cat "$2"; } > "$3"
}

convert -size 9x5 plasma:red-green -colors 10 -type Palette -compress None BMP3:"$tmp/a.bmp"
convert -size 5x3 gradient:red-blue -type TrueColor BMP2:"$tmp/b.bmp"
convert -size 5x3 gradient:red-blue -type TrueColor -compress RLE "$tmp/a.tga"
convert -size 5x3 plasma:red-green -colors 8 -type Palette -compress None "$tmp/b.tga"
convert -size 8x8 gradient:red-blue -quality 50 "$tmp/a.jpg"
convert -size 8x8 gradient:red-blue -quality 50 -interlace JPEG "$tmp/b.jpg"
convert -size 5x4 plasma:red-green -colors 20 PNG8:"$tmp/a.png"
convert -size 5x4 gradient:red-blue -alpha set -interlace PNG -depth 16 PNG64:"$tmp/b.png"
prefix 0 "$tmp/a.bmp" "$out/bmp3-4bit"
prefix 5 "$tmp/b.bmp" "$out/bmp2-24bit"
prefix 1 "$tmp/a.tga" "$out/tga-rle"
prefix 6 "$tmp/b.tga" "$out/tga-map"
prefix 2 "$tmp/a.jpg" "$out/jpg"
prefix 7 "$tmp/b.jpg" "$out/jpg-progressive"
prefix 3 "$tmp/a.png" "$out/png8"
prefix 8 "$tmp/b.png" "$out/png64-interlaced"

python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]
def v3(low, high, w, h, mips, faces, payload):
    return struct.pack('<13I', 0x03525650, 0, low, high, 0, 0, h, w, 1, 1, faces, mips, 3) + b'xyz' + payload
def legacy(w, h, mipcount, flags, bpp, payload):
    return struct.pack('<13I', 52, h, w, mipcount, flags, len(payload), bpp, 0, 0, 0, 0, 0x21525650, 1) + payload
open(tmp + '/rgba.pvr', 'wb').write(v3(0x61626772, 0x08080808, 2, 2, 1, 1, bytes(range(16))))
open(tmp + '/pvrtc.pvr', 'wb').write(v3(3, 0, 8, 8, 2, 1, bytes((i * 37) & 255 for i in range(64))))
open(tmp + '/dxt5.pvr', 'wb').write(v3(11, 0, 4, 4, 1, 1, bytes((i * 53) & 255 for i in range(16))))
open(tmp + '/etc1.pvr', 'wb').write(v3(6, 0, 4, 4, 1, 1, bytes((i * 91) & 255 for i in range(8))))
open(tmp + '/legacy.pvr', 'wb').write(legacy(8, 8, 0, 0x18 | 0x8000, 2, bytes((i * 29) & 255 for i in range(32))))
PY
for f in rgba pvrtc dxt5 etc1 legacy; do
  cp "$tmp/$f.pvr" "$pvr/$f"
  prefix 4 "$tmp/$f.pvr" "$out/pvr-$f"
done
