-- Progress and settings: the persistent tables "highscores" and "settings"
-- (read by the native side at start), kept enciphered in the documents folder.

local type, math = _G.type, _G.math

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

function saveProgress()
	saveLuaFile("highscores.lua", "highscores", true)
end

function saveSettings()
	saveLuaFile("settings.lua", "settings", true)
end
