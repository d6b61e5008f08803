-- The sample game's scripts on their own, under the float Lua interpreter
-- the game is built with, over a recording stand-in of the game table's
-- native methods: what the menu, the panels, the popups and the sky draw at
-- every screen size the game is played at, what the back key does in the
-- menu, how a level ends when its save fails, how often a clip starts and
-- how many of the world's sounds start at once, where a level shows its
-- projectiles, and what the throws' trails lie over and under.
--
--     lua_float screens_test.lua DATA_SCRIPTS_DIR
--
-- Prints one line a case and "FAILED: ..." for each failure; exits 1 when
-- anything failed.

local SCRIPTS = assert(arg[1], "usage: screens_test.lua DATA_SCRIPTS_DIR")

-- The screen sizes the game is played at: 4:3, 16:10, 16:9, 21:9, small to large.
local SIZES = { { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1280, 800 }, { 1280, 720 }, { 1366, 768 }, { 1920, 1080 }, { 2560, 1080 } }

-- Sprite sizes as the art tool draws them.
local SPRITES = {
	logo = { 512, 160 }, panel = { 520, 400 }, panel_top = { 520, 64 }, panel_middle = { 520, 64 }, panel_bottom = { 520, 64 },
	button_play = { 160, 160 }, level_tile = { 112, 112 }, level_tile_locked = { 112, 112 }, slider_track = { 300, 16 },
	slider_knob = { 40, 40 }, star_full = { 64, 64 }, star_empty = { 64, 64 }, bg_sky = { 1024, 768 }, bg_hills = { 1024, 320 },
	fg_grass = { 1024, 96 }, theme_tree = { 160, 240 }, theme_cloud = { 200, 100 }, projectile_basic = { 44, 44 },
	launcher_back = { 60, 150 }, launcher_front = { 60, 150 }, aim_dot = { 12, 12 }, block_wood_square_0 = { 64, 64 },
}
for _, b in ipairs({ "back", "retry", "next", "menu", "pause", "sound_on", "sound_off", "music_on", "music_off" }) do
	SPRITES["button_" .. b] = { 96, 96 }
end

-- Bitmap fonts: advance of a character and height (ascent + descent), near enough.
local FONTS = { font_big = { 31, 56 }, font_small = { 16, 28 }, font_outline = { 19, 32 } }

local TEXTS = { play = "Play", paused = "Paused", won = "Level complete!", lost = "Level failed", score = "Score", bonus = "Bonus",
	new_best = "New best score!", not_saved = "Progress could not be saved", volume = "Volume", language_other = "Deutsch", level = "Level", best = "Best",
	levels = "Levels", choose_level = "Choose a level" }

local failures = 0
local function fail(case, message)
	failures = failures + 1
	print("FAILED: " .. case .. ": " .. message)
end

local function rect(x, y, w, h)
	return { x = x, y = y, w = w, h = h }
end

local function overlaps(a, b)
	return a.x < b.x + b.w and b.x < a.x + a.w and a.y < b.y + b.h and b.y < a.y + a.h
end

local function show(r)
	return string.format("(%d,%d %dx%d)", r.x, r.y, r.w, r.h)
end

-- A fresh game table on a screen of w x h: the scripts loaded into it as
-- the game loads them, the natives recorded.
local function newGame(w, h)
	local g = { _G = _G, screenWidth = w, screenHeight = h, scriptPath = "scripts", levelPath = "levels" }
	g.drawn, g.printed, g.saves, g.played = {}, {}, {}, {}
	g.keyPressed, g.keyReleased, g.keyHold, g.cursor = {}, {}, {}, { x = 0, y = 0 }
	g.settings, g.highscores = {}, {}
	local font = nil
	local function anchored(x, y, w, h, v, hz)
		if hz == "HCENTER" then
			x = x - w / 2
		elseif hz == "RIGHT" then
			x = x - w
		end
		if v == "VCENTER" then
			y = y - h / 2
		elseif v == "BOTTOM" then
			y = y - h
		end
		return rect(x, y, w, h)
	end
	g.res = {
		getSpriteBounds = function(name)
			local s = SPRITES[name]
			if s then
				return s[1], s[2]
			end
			return 0, 0
		end,
		drawSprite = function(name, x, y, v, hz, sw, sh)
			local s = SPRITES[name] or { 0, 0 }
			if sw then
				table.insert(g.drawn, { kind = "sprite", name = name, r = rect(x, y, sw, sh) })
			else
				table.insert(g.drawn, { kind = "sprite", name = name, r = anchored(x, y, s[1], s[2], v, hz) })
			end
		end,
		useFont = function(name)
			font = name
		end,
		drawString = function(set, key, x, y, v, hz)
			local text = set == "" and key or (TEXTS[key] or key)
			local f = FONTS[font]
			table.insert(g.drawn, { kind = "text", font = font, text = text, r = anchored(x, y, #text * f[1], f[2], v or "TOP", hz or "LEFT") })
		end,
		getString = function(set, key)
			return TEXTS[key] or key
		end,
		getStringWidth = function(text)
			return #text * FONTS[font][1]
		end,
		getFontHeight = function()
			return FONTS[font][2]
		end,
		playAudio = function(name, volume, loop, track)
			table.insert(g.played, name)
			return #g.played
		end,
		isAudioPlaying = function()
			return false
		end,
		setMasterVolume = function() end,
		setTrackVolume = function() end,
		stopAudio = function() end,
		loadLocale = function() end,
		useLocale = function() end,
	}
	local function nothing() end
	for _, name in ipairs({ "setRenderState", "setBGColor", "drawBackgroundNative", "drawForegroundNative", "drawGameNative",
		"drawMenuParticlesNative", "updateMenuParticlesNative", "setPhysicsEnabled", "setWorldScale", "setTopLeft",
		"postHighscore", "unlockAchievement", "drawLine2D", "setNotificationCallback", "setLevelLimits",
		"setParticleSystemLimits" }) do
		g[name] = nothing
	end
	g.drawRect = function(r, gr, b, a, x1, y1, x2, y2)
		table.insert(g.drawn, { kind = "rect", r = rect(x1, y1, x2 - x1, y2 - y1) })
	end
	g.print = function(text)
		table.insert(g.printed, (text:gsub("\n$", "")))
	end
	g.requestExit = function()
		g.exitRequested = true
	end
	-- A save raises when the case says so, as the native method does: the
	-- script call that made it ends there (the stand-in host below calls the
	-- script under pcall, as the real host catches what a call raises).
	g.saveLuaFile = function(file)
		g.saves[#g.saves + 1] = file
		if g.savesFail then
			error("Failed to open " .. file .. " for writing", 0)
		end
	end
	g.loadLuaFile = function(file, target)
		local chunk = assert(loadfile(SCRIPTS .. "/" .. file:gsub("^scripts/", "")))
		setfenv(chunk, g)
		chunk()
	end
	_G.particles = { clearMenuParticlesNative = nothing, addParticles = nothing }
	g.loadLuaFile("scripts/gamelogic.lua", "")
	g.updateValues()
	g.fontsLoaded = { font_big = true, font_small = true, font_outline = true }
	g.textsLoaded = true
	return g
end

-- One frame of the host: the script's update, whatever it raises caught
-- and counted, as the host logs it and goes on.
local function frame(g, dt)
	local ok, err = pcall(g.update, dt or 1 / 60, dt or 1 / 60)
	if not ok then
		g.raised = (g.raised or 0) + 1
		g.lastError = err
	end
	g.keyPressed, g.keyReleased, g.keyHold = {}, {}, {}
	g.cursor.wheelTriggered = false
end

local function tapAt(g, x, y)
	g.cursor.x, g.cursor.y = x, y
	g.keyPressed.LBUTTON, g.keyHold.LBUTTON = true, true
	frame(g)
	g.keyReleased.LBUTTON = true
	frame(g)
end

local function drawnSprite(g, name)
	for _, d in ipairs(g.drawn) do
		if d.kind == "sprite" and d.name == name then
			return d.r
		end
	end
end

local function drawnText(g, text)
	for _, d in ipairs(g.drawn) do
		if d.kind == "text" and d.text == text then
			return d
		end
	end
end

-- A level on the screen: level 1's view, nothing thrown yet, no theme.
local function inLevel(g)
	g.level, g.levelNumber, g.pieces, g.queue, g.trail, g.lastTrail, g.popups = { theme = "meadow" }, 1, {}, {}, {}, {}, {}
	g.launcherPos, g.bandPos, g.bonusScore, g.scoreTable = { x = 7, y = 0 }, { x = 7, y = -6.3 }, 0, { blocks = { score = 0 } }
	g.targetsLeft, g.endTimer, g.restTimer, g.waitTimer, g.aimAnimation, g.shownScore = 1, 0, 0, 0, 0, 0
	g.themeReady = false
	g.placeCamera(-2, 50)
	g.gameState = "play"
	frame(g)
end

-- The cases --------------------------------------------------------------------

-- The main menu's parts stand apart and on the screen at every size.
local function menuCase()
	for _, size in ipairs(SIZES) do
		local g = newGame(size[1], size[2])
		frame(g) -- the first frame opens the menu
		g.drawn = {}
		g.drawMenu()
		local case = string.format("menu at %dx%d", size[1], size[2])
		local parts = {
			{ "play button", drawnSprite(g, "button_play") },
			{ "play label", (drawnText(g, "Play") or {}).r },
			{ "sound switch", drawnSprite(g, "button_sound_on") },
			{ "music switch", drawnSprite(g, "button_music_on") },
			{ "slider", drawnSprite(g, "slider_track") },
			{ "volume label", (drawnText(g, "Volume") or {}).r },
			{ "volume value", (drawnText(g, "80%") or {}).r },
			{ "language", (drawnText(g, "Deutsch") or {}).r },
		}
		for i, a in ipairs(parts) do
			if not a[2] then
				fail(case, a[1] .. " is not drawn")
			else
				local r = a[2]
				if r.x < 0 or r.y < 0 or r.x + r.w > size[1] or r.y + r.h > size[2] then
					fail(case, a[1] .. " leaves the screen " .. show(r))
				end
				for j = i + 1, #parts do
					local b = parts[j]
					if b[2] and overlaps(r, b[2]) then
						fail(case, a[1] .. " " .. show(r) .. " runs into " .. b[1] .. " " .. show(b[2]))
					end
				end
			end
		end
	end
	print("menu: parts apart at every size")
end

-- The largest stretch of a panel's height with nothing on it, top and
-- bottom edges included: the panel is where its picture is drawn, its
-- content the texts and sprites drawn over it.
local function emptiestStretch(g)
	local panel
	local first = nil
	for i, d in ipairs(g.drawn) do
		if d.kind == "sprite" and d.name:match("^panel") then
			local r = d.r
			if panel then
				local top, bottom = math.min(panel.y, r.y), math.max(panel.y + panel.h, r.y + r.h)
				panel = rect(panel.x, top, panel.w, bottom - top)
			else
				panel = rect(r.x, r.y, r.w, r.h)
			end
			first = i
		end
	end
	if not panel then
		return nil
	end
	local spans = {}
	for i = first + 1, #g.drawn do
		local d = g.drawn[i]
		if d.kind ~= "rect" and overlaps(d.r, panel) then
			spans[#spans + 1] = { d.r.y, d.r.y + d.r.h }
		end
	end
	table.sort(spans, function(a, b)
		return a[1] < b[1]
	end)
	local reached, widest = panel.y, 0
	for _, s in ipairs(spans) do
		widest = math.max(widest, s[1] - reached)
		reached = math.max(reached, s[2])
	end
	return math.max(widest, panel.y + panel.h - reached), panel
end

-- The pause and result panels have no empty bands: no stretch of them
-- taller than its padding is without content.
local function panelsCase()
	local states = {
		{ "pause", function(g)
			g.enterPause()
		end },
		{ "level failed", function(g)
			g.ended = { won = false, score = 300, stars = 0, bonus = 0, time = 2, best = false }
			g.gameState = "result"
		end },
		{ "level won", function(g)
			g.ended = { won = true, score = 21740, stars = 2, bonus = 10000, time = 2, best = true }
			g.gameState = "result"
		end },
		{ "level won, no bonus", function(g)
			g.ended = { won = true, score = 9000, stars = 1, bonus = 0, time = 2, best = false }
			g.gameState = "result"
		end },
		{ "level won, progress not saved", function(g)
			g.ended = { won = true, score = 21740, stars = 2, bonus = 10000, time = 2, best = true }
			g.progressUnsaved = function()
				return true
			end
			g.gameState = "result"
		end },
	}
	for _, size in ipairs(SIZES) do
		for _, state in ipairs(states) do
			local case = string.format("%s panel at %dx%d", state[1], size[1], size[2])
			local g = newGame(size[1], size[2])
			frame(g)
			inLevel(g)
			state[2](g)
			g.drawn = {}
			g.draw()
			local empty, panel = emptiestStretch(g)
			if not empty then
				fail(case, "no panel drawn")
			else
				if empty > 40 then
					fail(case, string.format("%d pixels of the panel %s stand empty", empty, show(panel)))
				end
				if panel.y < 0 or panel.y + panel.h > size[2] then
					fail(case, "the panel " .. show(panel) .. " leaves the screen")
				end
			end
		end
	end
	print("panels: no empty bands at any size")
end

-- Popups made on top of each other stand apart, in the outlined font, and
-- go when the level ends.
local function popupsCase()
	local g = newGame(1024, 768)
	frame(g)
	inLevel(g)
	-- A target broken (5000 where it stood) and the hit that broke it (80 just below).
	g.addScore(5000, 34, -2.7)
	g.addScore(80, 34, -2.2)
	frame(g)
	g.addScore(230, 34.2, -2.5)
	g.drawn = {}
	g.drawLevel()
	local shown = {}
	for _, text in ipairs({ "5000", "80", "230" }) do
		local d = drawnText(g, text)
		if not d then
			fail("popups", text .. " is not drawn")
		else
			shown[#shown + 1] = d
			if d.font ~= "font_outline" then
				fail("popups", text .. " is drawn in " .. tostring(d.font) .. ", not in the outlined font")
			end
		end
	end
	for i = 1, #shown do
		for j = i + 1, #shown do
			if overlaps(shown[i].r, shown[j].r) then
				fail("popups", shown[i].text .. " " .. show(shown[i].r) .. " overlaps " .. shown[j].text .. " " .. show(shown[j].r))
			end
		end
	end
	-- The last target goes: the level ends a little later, popups still up.
	g.targetsLeft = 0
	for _ = 1, 5 do
		frame(g, 0.25)
	end
	g.addScore(5000, 30, -2)
	frame(g, 0.25)
	if g.gameState ~= "result" then
		fail("popups", "the level did not end (" .. tostring(g.gameState) .. ")")
	end
	g.drawn = {}
	g.draw()
	for _, d in ipairs(g.drawn) do
		if d.kind == "text" and (d.text == "5000" or d.text == "80" or d.text == "230") then
			fail("popups", d.text .. " is still drawn under the result panel")
		end
	end
	print("popups: apart, outlined, gone at the end")
end

-- The sky covers the screen at its own aspect, and the level's view holds
-- the height of its 4:3 view (its cloud at 560 px over the ground is whole).
local function skyCase()
	for _, size in ipairs(SIZES) do
		local case = string.format("sky at %dx%d", size[1], size[2])
		local g = newGame(size[1], size[2])
		frame(g)
		for _, screen in ipairs({ "menu", "level" }) do
			g.drawn = {}
			if screen == "menu" then
				g.drawMenu()
			else
				inLevel(g)
				g.themeReady, g.blockTable = true, { themes = { meadow = { sky = "bg_sky" } } }
				g.drawn = {}
				g.drawLevel()
			end
			local sky = drawnSprite(g, "bg_sky")
			if not sky then
				fail(case, screen .. ": no sky drawn")
			else
				if math.abs(sky.w / sky.h - 1024 / 768) > 0.01 then
					fail(case, screen .. ": the sky is drawn " .. show(sky) .. ", not at 4:3")
				end
				if sky.x > 0.5 or sky.y > 0.5 or sky.x + sky.w < size[1] - 0.5 or sky.y + sky.h < size[2] - 0.5 then
					fail(case, screen .. ": the sky " .. show(sky) .. " leaves part of the screen bare")
				end
			end
		end
		local _, top = g.toScreen(400 / 20, (-560 - 50) / 20)
		if top < 0 then
			fail(case, string.format("the level's cloud starts %d pixels above the screen", -top))
		end
	end
	-- On the 4:3 screen the view is what it always was: the same throw flies the same.
	local g = newGame(1024, 768)
	g.placeCamera(-2, 50)
	if g.camera.scale ~= 1024 / 1000 or g.camera.left ~= -40 then
		fail("sky at 1024x768", string.format("the view moved: scale %g, left %g", g.camera.scale, g.camera.left))
	end
	print("sky: covers at its aspect, the cloud whole")
end

-- The back key ends the game from the main menu, and only there.
local function backKeyCase()
	local g = newGame(1024, 768)
	frame(g)
	g.keyPressed.KEY_BACK = true
	frame(g)
	if not g.exitRequested then
		fail("back key", "the back key in the main menu did not ask to end the game")
	end
	g = newGame(1024, 768)
	frame(g)
	g.enterLevelSelect()
	g.keyPressed.KEY_BACK = true
	frame(g)
	if g.exitRequested or g.gameState ~= "menu" then
		fail("back key", "the back key in the level select did not go back to the menu")
	end
	print("back key: ends the game from the menu")
end

-- A save that raises leaves the level's end done once, with its score.
local function failingSaveCase()
	local g = newGame(1024, 768)
	frame(g)
	inLevel(g)
	g.savesFail = true
	g.queue = { "projectile_basic" } -- one shot left: 10000 points of bonus
	g.scoreTable.blocks.score = 11740
	g.targetsLeft = 0
	for _ = 1, 120 do
		frame(g)
	end
	local ends = 0
	for _, line in ipairs(g.printed) do
		if line:match("^game: level 1 won") then
			ends = ends + 1
		end
	end
	if ends ~= 1 or g.gameState ~= "result" then
		fail("failing save", string.format("the level ended %d times, the game is in %s", ends, tostring(g.gameState)))
	end
	if g.currentScore() ~= 21740 or (g.ended and g.ended.score) ~= 21740 then
		fail("failing save", string.format("the score is %d (%s on the panel), not 21740", g.currentScore(), tostring(g.ended and g.ended.score)))
	end
	if #g.saves ~= 1 or g.raised ~= 1 then
		fail("failing save", string.format("%d saves made and %d frames ended by one (once each expected)", #g.saves, g.raised or 0))
	end
	-- The panel says so, in one line, beside the new best; the log once.
	g.drawn = {}
	g.draw()
	if not drawnText(g, "Progress could not be saved") or not drawnText(g, "New best score!") then
		fail("failing save", "the result panel does not say that the progress could not be saved")
	end
	local noted = 0
	for _, line in ipairs(g.printed) do
		noted = noted + (line == "game: highscores.lua not saved" and 1 or 0)
	end
	if noted ~= 1 then
		fail("failing save", string.format("the failed save was noted %d times, not once", noted))
	end
	-- The next level saves again: once that save is kept, the line goes.
	g.savesFail = false
	g.recordLevelResult(2, 100, 1)
	frame(g)
	g.drawn = {}
	g.draw()
	if drawnText(g, "Progress could not be saved") then
		fail("failing save", "the line stays after the progress was saved")
	end
	-- A level won with its save kept says nothing of the kind.
	g = newGame(1024, 768)
	frame(g)
	inLevel(g)
	g.targetsLeft = 0
	for _ = 1, 120 do
		frame(g)
	end
	g.drawn = {}
	g.draw()
	if g.gameState ~= "result" or drawnText(g, "Progress could not be saved") or #g.saves ~= 1 or g.raised then
		fail("failing save", string.format("a kept save: state %s, %d saves, the line drawn: %s", tostring(g.gameState), #g.saves,
			tostring(drawnText(g, "Progress could not be saved") ~= nil)))
	end
	-- The sound switch with saves failing: it switches, once, with one save.
	g = newGame(1024, 768)
	frame(g)
	g.savesFail = true
	local sound = g.menuLayout and g.menuLayout()[2] or { x = 442, y = 553 }
	tapAt(g, sound.x, sound.y)
	for _ = 1, 30 do
		frame(g)
	end
	if g.settings.sound ~= false or #g.saves ~= 1 or g.raised ~= 1 then
		fail("failing save", string.format("the sound switch: sound %s, %d saves, %d frames ended by one", tostring(g.settings.sound), #g.saves, g.raised or 0))
	end
	print("failing save: the level ends once with its score, the panel says it was not saved; each change saves once")
end

-- The engine's sound output runs only while settings.audioEnabled is true.
local function audioCase()
	for _, saved in ipairs({ {}, { audioEnabled = false }, { sound = false, music = false } }) do
		local g = newGame(1024, 768)
		g.settings = saved
		g.updateValues()
		if g.settings.audioEnabled ~= true then
			fail("audio", "settings.audioEnabled is " .. tostring(g.settings.audioEnabled) .. " after the start")
		end
	end
	print("audio: the sound output is enabled")
end

-- A clip starts once a frame: a second start of it in the same frame (two
-- blocks of one material breaking together) would only double its level.
local function sameClipCase()
	local g = newGame(1024, 768)
	frame(g)
	g.audioReady, g.soundsLoaded = true, { break_wood = true, impact_wood = true }
	g.played = {}
	local ids = { g.playSound("break_wood", 0.9), g.playSound("break_wood", 0.9), g.playSound("impact_wood", 1.0) }
	frame(g)
	ids[4] = g.playSound("break_wood", 0.9)
	local got = table.concat(g.played, " ")
	if got ~= "break_wood impact_wood break_wood" or ids[2] ~= -1 or ids[4] < 0 then
		fail("same clip", string.format("played %q, ids %d %d %d %d", got, ids[1], ids[2], ids[3], ids[4]))
	end
	print("same clip: started once a frame, again the next frame")
end

-- The world's sounds start a few at a time: within 6 frames at most three
-- (an impact only while fewer than two did), since the output starts what
-- comes that close at one sample; a clip refused for another reason takes no
-- place, and the throw's own sound is never held back.
local function worldSoundsCase()
	local g = newGame(1024, 768)
	frame(g)
	inLevel(g)
	g.audioReady, g.soundsLoaded = true, {}
	for _, name in ipairs({ "impact_wood", "impact_stone", "impact_glass", "break_wood", "break_stone", "explosion", "launch" }) do
		g.soundsLoaded[name] = true
	end
	g.objects, g.deadBlocks = { world = {} }, {}
	g.removeObject = function() end
	g.getIntersectingObjects = function()
		return {}
	end
	local kinds = {
		wood = { def = { w = 1, h = 1 }, mat = { breaks = "break_wood" } },
		stone = { def = { w = 1, h = 1 }, mat = { breaks = "break_stone" } },
		crate = { def = { w = 1, h = 1, explosion = { radius = 7.5, push = 22, damage = 60 } }, mat = { breaks = "explosion" } },
	}
	local function act(kind, name)
		if kind == "impact" then
			g.playImpactSound(name, 1.0)
		elseif kind == "play" then
			g.playSound(name, 0.9)
		else
			g.pieces[name] = { def = kinds[kind].def, mat = kinds[kind].mat, maxStrength = 1, state = 0 }
			g.objects.world[name] = { x = 30, y = -2 }
			g.deadBlocks[name] = g.objects.world[name]
			g.removeBlocks()
		end
	end
	-- frames to go on, what happens, the clips it starts
	local steps = {
		{ 0, "impact", "impact_wood", "impact_wood" },
		{ 0, "impact", "impact_wood", "" },
		{ 0, "impact", "impact_stone", "impact_stone" },
		{ 0, "impact", "impact_glass", "" },
		{ 0, "wood", "wood1", "break_wood" },
		{ 0, "crate", "crate1", "" },
		{ 0, "play", "launch", "launch" },
		{ 5, "stone", "stone1", "" },
		{ 1, "crate", "crate2", "explosion" },
		{ 0, "impact", "impact_glass", "impact_glass" },
		{ 0, "impact", "impact_wood", "" },
		{ 0, "stone", "stone2", "break_stone" },
	}
	for i, step in ipairs(steps) do
		for _ = 1, step[1] do
			frame(g)
		end
		g.played = {}
		act(step[2], step[3])
		local got = table.concat(g.played, " ")
		if got ~= step[4] then
			fail("world sounds", string.format("step %d (%s %s, %d frames on): started %q, not %q", i, step[2], step[3], step[1], got, step[4]))
		end
	end
	print("world sounds: three at once at most, impacts two")
end

-- Each projectile of the level shows once: the one loaded in the slingshot
-- there, the ones after it in the bar at the top; while a shot flies the
-- slingshot is empty and the bar lists them all.
local function projectilesCase()
	local PROJECTILES = { projectile_basic = 1.1, projectile_heavy = 1.4, projectile_bomb = 1.2 }
	local cases = {
		{ queue = { "projectile_basic", "projectile_basic", "projectile_basic" }, loaded = "projectile_basic",
			bar = { "projectile_basic", "projectile_basic" } },
		{ queue = { "projectile_heavy", "projectile_basic", "projectile_bomb" }, loaded = "projectile_heavy",
			bar = { "projectile_basic", "projectile_bomb" } },
		{ queue = { "projectile_bomb" }, loaded = "projectile_bomb", bar = {} },
		{ queue = { "projectile_basic", "projectile_bomb" }, flying = true, bar = { "projectile_basic", "projectile_bomb" } },
		{ queue = {}, flying = true, bar = {} },
	}
	for _, c in ipairs(cases) do
		local case = "projectiles " .. table.concat(c.queue, " ") .. (c.flying and " (one flying)" or "")
		local g = newGame(1024, 768)
		frame(g)
		inLevel(g)
		g.blockTable = { blocks = {} }
		for name, radius in pairs(PROJECTILES) do
			g.blockTable.blocks[name] = { definition = name, type = "projectile", sprite = name, radius = radius }
			SPRITES[name] = SPRITES[name] or { 44, 44 }
		end
		g.queue = c.queue
		if c.flying then
			g.shot = { name = "projectile1", def = g.blockTable.blocks.projectile_basic, time = 0, slow = 0, trailTime = 0 }
		end
		g.drawn = {}
		g.drawLevel()
		local _, bandY = g.toScreen(g.bandPos.x, g.bandPos.y)
		local slingshot, bar = {}, {}
		for _, d in ipairs(g.drawn) do
			if d.kind == "sprite" and PROJECTILES[d.name] then
				local y = d.r.y + d.r.h / 2
				if math.abs(y - bandY) < 60 then
					slingshot[#slingshot + 1] = d.name
				else
					table.insert(bar, { x = d.r.x, name = d.name })
				end
			end
		end
		table.sort(bar, function(a, b)
			return a.x < b.x
		end)
		local barNames = {}
		for i, b in ipairs(bar) do
			barNames[i] = b.name
		end
		local want, got = (c.loaded or "") .. " | " .. table.concat(c.bar, " "), table.concat(slingshot, " ") .. " | " .. table.concat(barNames, " ")
		if want ~= got then
			fail(case, string.format("slingshot | bar drawn %q, not %q", got, want))
		end
	end
	print("projectiles: each shown once, the loaded one in the slingshot")
end

-- The dotted trails of the earlier throws lie over the scenery (the sky,
-- the background and foreground layers, or the plain ground) and under the
-- slingshot and the projectile loaded in it, wherever their dots fall.
local function trailsCase()
	for _, themed in ipairs({ true, false }) do
		local case = "trails" .. (themed and "" or " (no theme)")
		local g = newGame(1024, 768)
		frame(g)
		inLevel(g)
		g.themeReady = themed
		g.blockTable = { themes = { meadow = { sky = "bg_sky" } },
			blocks = { projectile_basic = { definition = "projectile_basic", type = "projectile", sprite = "projectile_basic", radius = 1.1 } } }
		g.queue = { "projectile_basic", "projectile_basic" }
		-- Dots across the slingshot and its band, of the last throw and the one before.
		local band = g.bandPos
		g.lastTrail = { { x = band.x - 1, y = band.y }, { x = band.x, y = band.y }, { x = band.x + 1, y = band.y - 1 } }
		g.trail = { { x = band.x, y = band.y + 2 }, { x = band.x + 0.5, y = band.y - 0.5 } }
		g.drawn = {}
		for _, layer in ipairs({ "drawBackgroundNative", "drawForegroundNative" }) do
			g[layer] = function()
				table.insert(g.drawn, { kind = "layer", name = layer })
			end
		end
		g.drawLevel()
		local firstOver, sceneryDrawn, dots, wrong = nil, false, 0, nil
		for _, d in ipairs(g.drawn) do
			if d.name == "aim_dot" then
				dots = dots + 1
				if firstOver then
					wrong = wrong or ("a trail dot is drawn over " .. firstOver)
				elseif not sceneryDrawn then
					wrong = wrong or "a trail dot is drawn under the scenery"
				end
			elseif (d.kind == "layer" or d.kind == "rect" or d.name == "bg_sky") and not firstOver then
				sceneryDrawn = true
				if dots > 0 then
					wrong = wrong or "the scenery is drawn over a trail dot"
				end
			elseif d.name == "launcher_back" or d.name == "launcher_front" or d.name == "projectile_basic" then
				firstOver = firstOver or d.name
			end
		end
		if wrong then
			fail(case, wrong)
		end
		if dots ~= 5 then
			fail(case, string.format("%d trail dots drawn, not 5", dots))
		end
		if not firstOver then
			fail(case, "no slingshot or loaded projectile drawn")
		end
	end
	print("trails: over the scenery, under the slingshot and its projectile")
end

for _, case in ipairs({ menuCase, panelsCase, popupsCase, skyCase, backKeyCase, failingSaveCase, audioCase, sameClipCase, worldSoundsCase, projectilesCase, trailsCase }) do
	local ok, err = pcall(case)
	if not ok then
		fail("script error", tostring(err))
	end
end
if failures > 0 then
	print(failures .. " failures")
	os.exit(1)
end
print("all passed")
