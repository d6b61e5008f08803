"""The data of the start-up scenes of bench/compare/run.py.

sample_love(bundle, love_dir)
    LÖVE's side of "the sample game's data": a LÖVE folder holding the images
    and sounds of the sample game's bundle that LÖVE can read (its scripts are
    enciphered for this engine only), loaded at start and drawn in the first
    frame.

assets(sample_bundle, bundle, love_dir)
    50 atlas PNGs, 20 WAV and 2 MP3 files and one script with a large data
    table: as a bundle folder for flindor (sprite sheets written by
    tools/qx4f/qx4f.py, the script enciphered by tools/bundle/pack.py with the
    sample bundle's settings; the settings and shaders copied from the sample
    bundle) and as a LÖVE folder with the same files and the script in plain
    text.
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
QX4F = os.path.join(ROOT, "tools", "qx4f", "qx4f.py")
PACK = os.path.join(ROOT, "tools", "bundle", "pack.py")

ATLASES = 50
ATLAS_SIZE = 512
CELL = 64
WAVS = 20
MP3S = 2

LOVE_CONF = """function love.conf(t)
	t.identity = "flindor-compare-startup"
	t.window.width = 512
	t.window.height = 512
	t.window.vsync = 0
	t.modules.joystick = false
	t.modules.touch = false
	t.modules.video = false
end
"""


def _write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def sample_love(bundle, love_dir):
    os.makedirs(love_dir, exist_ok=True)
    images, sounds = [], []
    data = os.path.join(bundle, "data_ipad")
    for folder, _, files in os.walk(data):
        for name in sorted(files):
            ext = os.path.splitext(name)[1].lower()
            if ext not in (".png", ".jpg", ".jpeg", ".wav", ".mp3", ".ogg"):
                continue
            rel = os.path.relpath(os.path.join(folder, name), data)
            target = os.path.join(love_dir, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(folder, name), target)
            (images if ext in (".png", ".jpg", ".jpeg") else sounds).append(rel)
    _write(os.path.join(love_dir, "conf.lua"), LOVE_CONF)
    _write(os.path.join(love_dir, "main.lua"), _love_main(images, sounds, None))


def _love_main(images, sounds, script):
    lines = ["local images, quads, sounds = {}, {}, {}", "function love.load()"]
    if script:
        lines.append('\trequire("%s")' % script)
    lines.append("\tfor _, file in ipairs({%s}) do" % ", ".join('"%s"' % i for i in images))
    lines.append("\t\tlocal image = love.graphics.newImage(file)")
    lines.append("\t\timages[#images + 1] = image")
    lines.append("\t\tquads[#quads + 1] = love.graphics.newQuad(0, 0, 64, 64, image:getDimensions())")
    lines.append("\tend")
    lines.append("\tfor _, file in ipairs({%s}) do" % ", ".join('"%s"' % s for s in sounds))
    lines.append('\t\tsounds[#sounds + 1] = love.audio.newSource(file, file:match("%.mp3$") and "stream" or "static")')
    lines.append("\tend")
    lines.append("end")
    lines.append("function love.draw()")
    lines.append("\tfor i, image in ipairs(images) do")
    lines.append("\t\tlove.graphics.draw(image, quads[i], (i * 37) % 448, (i * 53) % 448)")
    lines.append("\tend")
    lines.append("\tlove.event.quit()")
    lines.append("end")
    return "\n".join(lines) + "\n"


def _atlas(path, seed):
    from PIL import Image, ImageDraw
    rnd = random.Random(seed)
    image = Image.new("RGBA", (ATLAS_SIZE, ATLAS_SIZE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for y in range(0, ATLAS_SIZE, CELL):
        for x in range(0, ATLAS_SIZE, CELL):
            colour = (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), 255)
            draw.ellipse((x + 4, y + 4, x + CELL - 4, y + CELL - 4), fill=colour)
            for _ in range(6):
                a = (x + rnd.randrange(CELL), y + rnd.randrange(CELL))
                b = (x + rnd.randrange(CELL), y + rnd.randrange(CELL))
                draw.line(a + b, fill=(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), 200), width=2)
    image.save(path)


def _wav(path, seconds, seed):
    rnd = random.Random(seed)
    rate = 44100
    frames = bytearray()
    phase, step = 0.0, 220.0 + rnd.randrange(660)
    import math
    for i in range(int(rate * seconds)):
        value = 0.4 * math.sin(phase) + 0.1 * (rnd.random() - 0.5)
        phase += 2 * math.pi * step / rate
        frames += struct.pack("<h", int(value * 32767))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def _script_table(seed):
    """A script's data: 40 levels of 150 objects each, as a game's level list would be."""
    rnd = random.Random(seed)
    out = ["levelData = {"]
    for level in range(40):
        out.append('\t{name = "level%d", theme = "theme%d", objects = {' % (level, level % 4))
        for i in range(150):
            out.append('\t\t{name = "o%d", type = "%s", x = %.2f, y = %.2f, angle = %.2f, material = "%s"},' % (
                i, rnd.choice(["box", "circle", "polygon"]), rnd.uniform(0, 100), rnd.uniform(-30, 0),
                rnd.uniform(0, 6.28), rnd.choice(["wood", "rock", "light", "immovable"])))
        out.append("\t}},")
    out.append("}")
    return "\n".join(out) + "\n"


OURS_LOGIC = """-- Start-up scene: loads 50 sprite sheets, 20 WAV and 2 MP3 files, draws one
-- sprite of each sheet in the first frame.
local format = _G.string.format

function updateValues() end
function updateDailyActiveEvent() end

function createStartUpAssets()
	setBGColor(0, 0, 0)
	res.createAudioOutput(2, 16, 44100)
	for i = 0, %(atlases)d - 1 do
		res.createSpriteSheet(format("images/atlas%%02d.qx4f", i))
	end
	for i = 0, %(wavs)d - 1 do
		res.createAudio(format("sound%%02d", i), format("audio/sound%%02d.wav", i), false)
	end
	for i = 0, %(mp3s)d - 1 do
		res.createAudio(format("music%%d", i), format("audio/music%%d.mp3", i), true)
	end
end

function update(dt) end

function draw()
	for i = 0, %(atlases)d - 1 do
		res.drawSprite(format("a%%02d_0", i), (i * 37) %% 448, (i * 53) %% 448)
	end
end
"""


def assets(sample_bundle, bundle, love_dir):
    data = os.path.join(bundle, "data_ipad")
    images = os.path.join(data, "images")
    audio = os.path.join(data, "audio")
    scripts = os.path.join(data, "scripts")
    for d in (images, audio, scripts, os.path.join(love_dir, "images"), os.path.join(love_dir, "audio")):
        os.makedirs(d, exist_ok=True)
    for name in ("flindor-settings.json", "store-catalogue.json", "gamecenter.json"):
        if os.path.exists(os.path.join(sample_bundle, name)):
            shutil.copyfile(os.path.join(sample_bundle, name), os.path.join(bundle, name))
    shutil.copytree(os.path.join(sample_bundle, "data_ipad", "shaders"), os.path.join(data, "shaders"))
    # The other bundle tables the game reads at start, as the sample game has them.
    sample_scripts = os.path.join(sample_bundle, "data_ipad", "scripts")
    for folder, _, files in os.walk(sample_scripts):
        for name in files:
            rel = os.path.relpath(os.path.join(folder, name), sample_scripts)
            if rel == "gamelogic.lua":
                continue
            os.makedirs(os.path.dirname(os.path.join(scripts, rel)), exist_ok=True)
            shutil.copyfile(os.path.join(folder, name), os.path.join(scripts, rel))

    love_images = []
    for i in range(ATLASES):
        name = "atlas%02d" % i
        png = os.path.join(images, name + ".png")
        _atlas(png, i)
        sprites = []
        for cell in range((ATLAS_SIZE // CELL) ** 2):
            x, y = (cell * CELL) % ATLAS_SIZE, (cell * CELL) // ATLAS_SIZE * CELL
            sprites += ["--sprite", "a%02d_%d,%d,%d,%d,%d,%d,%d" % (i, cell, x, y, CELL, CELL, CELL // 2, CELL // 2)]
        subprocess.run([sys.executable, QX4F, "sprt", "--image", name + ".png"] + sprites +
                       ["-o", os.path.join(images, name + ".qx4f")], check=True, cwd=images)
        shutil.copyfile(png, os.path.join(love_dir, "images", name + ".png"))
        love_images.append("images/%s.png" % name)
    love_sounds = []
    for i in range(WAVS):
        path = os.path.join(audio, "sound%02d.wav" % i)
        _wav(path, 1.0, i)
        shutil.copyfile(path, os.path.join(love_dir, "audio", os.path.basename(path)))
        love_sounds.append("audio/" + os.path.basename(path))
    for i in range(MP3S):
        source = os.path.join(audio, "music%d.tmp.wav" % i)
        _wav(source, 20.0, 100 + i)
        path = os.path.join(audio, "music%d.mp3" % i)
        subprocess.run(["lame", "--quiet", "-b", "128", source, path], check=True)
        os.remove(source)
        shutil.copyfile(path, os.path.join(love_dir, "audio", os.path.basename(path)))
        love_sounds.append("audio/" + os.path.basename(path))

    table = _script_table(7)
    logic = OURS_LOGIC % {"atlases": ATLASES, "wavs": WAVS, "mp3s": MP3S} + table
    plain = os.path.join(bundle, "gamelogic.plain.lua")
    _write(plain, logic)
    settings = os.path.join(bundle, "flindor-settings.json")
    subprocess.run([sys.executable, PACK, "--settings", settings, plain, os.path.join(scripts, "gamelogic.lua")], check=True)
    os.remove(plain)

    _write(os.path.join(love_dir, "leveldata.lua"), table)
    _write(os.path.join(love_dir, "conf.lua"), LOVE_CONF)
    _write(os.path.join(love_dir, "main.lua"), _love_main(love_images, love_sounds, "leveldata"))
