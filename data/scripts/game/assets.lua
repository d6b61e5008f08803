-- Sprite sheets, fonts, texts and sounds of the game, loaded once at start-up.
-- A file that is missing or unreadable is logged and left out: the game then
-- draws without that sprite and plays without that sound, it never stops.

local ipairs = _G.ipairs

local SHEETS = { "sheets/blocks.qx4f", "sheets/actors.qx4f", "sheets/ui.qx4f", "sheets/theme_meadow.qx4f" }
local FONTS = { "fonts/font_big.qx4f", "fonts/font_small.qx4f", "fonts/font_outline.qx4f" }

-- Clip name, file, streamed.
local SOUNDS = {
	{ "wood_rolling", "sounds/roll_wood.wav" },
	{ "rock_rolling", "sounds/roll_stone.wav" },
	{ "light_rolling", "sounds/roll_glass.wav" },
	{ "impact_wood", "sounds/impact_wood.wav" },
	{ "impact_stone", "sounds/impact_stone.wav" },
	{ "impact_glass", "sounds/impact_glass.wav" },
	{ "break_wood", "sounds/break_wood.wav" },
	{ "break_stone", "sounds/break_stone.wav" },
	{ "break_glass", "sounds/break_glass.wav" },
	{ "explosion", "sounds/explosion.wav" },
	{ "launch", "sounds/launch.wav" },
	{ "stretch", "sounds/stretch.wav" },
	{ "target_hit", "sounds/target_hit.wav" },
	{ "target_destroyed", "sounds/target_destroyed.wav" },
	{ "ui_click", "sounds/ui_click.wav" },
	{ "level_won", "sounds/level_won.wav" },
	{ "level_lost", "sounds/level_lost.wav" },
	{ "star", "sounds/star.wav" },
	{ "music", "music/theme.mp3", true },
}

-- Mixer tracks: effects, rolling (the native side plays the rolling loops
-- there), interface, music.
TRACK_EFFECTS = 1
TRACK_ROLLING = 2
TRACK_UI = 3
TRACK_MUSIC = 4

LANGUAGES = { "en_EN", "de_DE" }

-- True when the data file exists, so that a missing file is left out before
-- it is asked for: a failing native load cannot be caught by the script.
local function exists(file)
	if checkForLuaFile(file) then
		return true
	end
	print("assets: missing " .. file .. "\n")
	return false
end

local function load(file, f, ...)
	if not exists(file) then
		return false
	end
	f(...)
	return true
end

function loadAssets()
	loadedSheets = {}
	for _, file in ipairs(SHEETS) do
		loadedSheets[file] = load(file, res.createSpriteSheet, file)
	end
	fontsLoaded = {}
	for _, file in ipairs(FONTS) do
		local name = _G.string.match(file, "([%w_]+)%.qx4f$")
		fontsLoaded[name] = load(file, res.createBitmapFont, file)
	end
	textsLoaded = load("texts/texts.qx4f", res.createTextGroupSet, "texts/texts.qx4f")

	res.createAudioOutput(2, 16, 44100)
	audioReady = true
	soundsLoaded = {}
	for _, sound in ipairs(SOUNDS) do
		local stream = sound[3] == true
		soundsLoaded[sound[1]] = load(sound[2], res.createAudio, sound[1], sound[2], stream)
	end
end

-- True when the sprite of that name is loaded.
function hasSprite(name)
	local w = res.getSpriteBounds(name)
	return w ~= nil and w > 0
end

-- Switches the texts to a language of LANGUAGES.
function useLanguage(language)
	if not textsLoaded then
		return
	end
	local known = false
	for _, l in ipairs(LANGUAGES) do
		if l == language then
			known = true
		end
	end
	if not known then
		language = LANGUAGES[1]
	end
	res.loadLocale("texts", language)
	res.useLocale(language)
	currentLanguage = language
end

-- The clips started this frame by name: a second start of the same clip in
-- the same frame would only double the first one's level (update clears it).
startedThisFrame = {}

-- Plays an effect unless sound is off or it already started this frame.
-- Returns the instance id or -1.
function playSound(name, volume, track)
	if not audioReady or not soundsLoaded[name] or not settings.sound or startedThisFrame[name] then
		return -1
	end
	startedThisFrame[name] = true
	return res.playAudio(name, volume or 1.0, false, track or TRACK_EFFECTS)
end

-- The sounds of the world (impacts, breaks, blasts) started lately, so that a
-- collapsing tower does not play fifty clips at once. The sound output starts
-- whatever was queued between two of its refills (about a tenth of a second)
-- at the same sample, so effects started that close add up in step like a
-- clip started twice: at most WORLD_SOUNDS_AT_ONCE start within
-- WORLD_SOUND_FRAMES frames, and an impact (the commonest and the least
-- telling) only while fewer than IMPACTS_AT_ONCE did. A clip refused for
-- another reason takes no place.
WORLD_SOUND_FRAMES = 6
WORLD_SOUNDS_AT_ONCE = 3
IMPACTS_AT_ONCE = 2
worldSoundFrames = {}

function playWorldSound(name, volume, room)
	local recent = {}
	for _, frame in ipairs(worldSoundFrames) do
		if frameCount - frame < WORLD_SOUND_FRAMES then
			recent[#recent + 1] = frame
		end
	end
	worldSoundFrames = recent
	if #recent >= (room or WORLD_SOUNDS_AT_ONCE) then
		return -1
	end
	local id = playSound(name, volume)
	if id ~= -1 then
		recent[#recent + 1] = frameCount
	end
	return id
end

function playImpactSound(name, volume)
	playWorldSound(name, volume, IMPACTS_AT_ONCE)
end

-- The tune's level under the effects: a bed under the game's sounds. Its
-- typical short-term peak (the median of its 50 ms peaks) stays 8 dB or more
-- under the pull, the throw and a tap, so that they are heard over it. The
-- mixer saturates the sum of its tracks, so the tune (peaking near full
-- scale) also leaves the effects room: with the effects' own headroom
-- (tools/sample/sounds.py) a chain of blasts and breaks over the tune stays
-- below full scale.
MUSIC_LEVEL = 0.13

-- Applies the sound and music switches and the volume to the mixer.
function applyAudioSettings()
	if not audioReady then
		return
	end
	res.setMasterVolume(settings.volume)
	local effects = settings.sound and 1.0 or 0.0
	res.setTrackVolume(effects, 0)
	res.setTrackVolume(effects, TRACK_EFFECTS)
	res.setTrackVolume(effects, TRACK_ROLLING)
	res.setTrackVolume(effects, TRACK_UI)
	res.setTrackVolume(settings.music and MUSIC_LEVEL or 0.0, TRACK_MUSIC)
	if settings.music and soundsLoaded.music then
		if not res.isAudioPlaying("music") then
			res.playAudio("music", 1.0, true, TRACK_MUSIC)
		end
	elseif soundsLoaded.music then
		res.stopAudio("music")
	end
end
