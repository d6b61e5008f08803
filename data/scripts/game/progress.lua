-- Progress and settings: the persistent tables "highscores" and "settings"
-- (read by the native side at start), kept enciphered in the documents folder.

local type, math, ipairs, string = _G.type, _G.math, _G.ipairs, _G.string

local function isNumber(v)
	return type(v) == "number" and v == v
end

-- Fills in what a first start, or an older or damaged save, lacks.
function repairProgress()
	if type(settings) ~= "table" then
		settings = {}
	end
	if type(settings.sound) ~= "boolean" then
		settings.sound = true
	end
	if type(settings.music) ~= "boolean" then
		settings.music = true
	end
	if not isNumber(settings.volume) then
		settings.volume = 0.8
	end
	settings.volume = math.max(0, math.min(1, settings.volume))
	if type(settings.language) ~= "string" then
		local lang = _G.os.getenv("LANG") or ""
		settings.language = (_G.string.sub(lang, 1, 2) == "de") and "de_DE" or "en_EN"
	end
	-- The engine runs its sound output only while this is true. The game's
	-- own switches work per mixer track (effects, music), so the output
	-- always runs, whatever an older save says.
	settings.audioEnabled = true

	if type(highscores) ~= "table" then
		highscores = {}
	end
	if not isNumber(highscores.unlocked) or highscores.unlocked < 1 then
		highscores.unlocked = 1
	end
	highscores.unlocked = math.floor(highscores.unlocked)
end

-- The saved record of level n: { score = best score, stars = best stars }.
function levelRecord(n)
	local record = highscores["level" .. n]
	if type(record) ~= "table" then
		return nil
	end
	if not isNumber(record.score) or not isNumber(record.stars) then
		return nil
	end
	return record
end

function isLevelUnlocked(n)
	return n <= highscores.unlocked
end

-- Enters a won level, which opens the next; returns true when the score is a new best.
function recordLevelResult(n, score, stars)
	local best = false
	local record = levelRecord(n)
	if record == nil then
		record = { score = 0, stars = 0 }
		highscores["level" .. n] = record
	end
	if score > record.score then
		record.score = score
		best = true
	end
	if stars > record.stars then
		record.stars = stars
	end
	if highscores.unlocked < n + 1 then
		highscores.unlocked = n + 1
	end
	saveProgress()
	return best
end

-- The sum of the best scores, for the leaderboard.
function totalBestScore()
	local total = 0
	for n = 1, levelCount do
		local record = levelRecord(n)
		if record then
			total = total + record.score
		end
	end
	return total
end

-- Saving. A save that fails raises a native error, and a native error ends
-- the whole script call that made it: pcall does not catch it, it goes
-- straight to the host, which logs it. So a save is never made in the
-- middle of a change: the game asks for it, and makeSaves makes the saves
-- asked for last, after everything else of the frame (or of the pause) is
-- done. A save is taken off the list before it is made, so one that fails
-- is not tried again every frame, only at the next change that asks for it.
--
-- The save under way is noted before it is made and cleared when it
-- returns: a note still there at the next call (noteFailedSave, first in
-- every frame) is a save that failed, and the result panel says that the
-- progress was not kept until a later save of it succeeds.
local SAVES = { { table = "highscores", file = "highscores.lua" }, { table = "settings", file = "settings.lua" } }
local savesWanted = {}
local saving = nil
local unsaved = {}

function saveProgress()
	savesWanted.highscores = true
end

function saveSettings()
	savesWanted.settings = true
end

function noteFailedSave()
	if saving then
		unsaved[saving.table] = true
		print(string.format("game: %s not saved\n", saving.file))
		saving = nil
	end
end

-- True while the last save of the progress (scores, open levels) failed.
function progressUnsaved()
	return unsaved.highscores == true
end

function makeSaves()
	noteFailedSave()
	for _, save in ipairs(SAVES) do
		if savesWanted[save.table] then
			savesWanted[save.table] = nil
			saving = save
			saveLuaFile(save.file, save.table, true)
			saving = nil
			unsaved[save.table] = nil
		end
	end
end
