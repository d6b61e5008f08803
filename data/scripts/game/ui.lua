-- Screens of the game outside the level: the main menu and the level select,
-- and the drawing helpers every screen uses (sprites, texts, buttons).

local math, string, ipairs, type = _G.math, _G.string, _G.ipairs, _G.type

-- The pointer of this frame: a touch or the left mouse button.
pointer = { x = 0, y = 0, pressed = false, held = false, released = false, pressX = -1000, pressY = -1000 }

function readPointer()
	pointer.x = cursor.x or pointer.x
	pointer.y = cursor.y or pointer.y
	pointer.pressed = keyPressed.LBUTTON == true
	pointer.held = keyHold.LBUTTON == true
	pointer.released = keyReleased.LBUTTON == true
	if pointer.pressed then
		pointer.pressX = pointer.x
		pointer.pressY = pointer.y
	end
end

-- The back key (Escape on a keyboard) was pressed this frame.
function backPressed()
	return keyPressed.KEY_BACK == true or keyPressed.ESCAPE == true
end

function resetRenderState()
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
end

-- Draws a sprite stretched to w by h with its centre at (x, y). (A stretched
-- sprite is placed by its top-left corner: anchors measure the unstretched one.)
function stretched(name, x, y, w, h)
	res.drawSprite(name, x - w / 2, y - h / 2, "TOP", "LEFT", w, h)
end

-- Draws a sprite centred at (x, y), at its own size times scale.
function sprite(name, x, y, scale)
	local w, h = res.getSpriteBounds(name)
	if w == nil or w <= 0 then
		return false
	end
	scale = scale or 1
	stretched(name, x, y, w * scale, h * scale)
	return true
end

-- Draws a localized text (key of the text set) or, with raw, the text itself.
function text(font, key, x, y, v, h, raw)
	if not fontsLoaded[font] then
		return
	end
	res.useFont(font)
	if raw or not textsLoaded then
		res.drawString("", key, x, y, v or "VCENTER", h or "HCENTER")
	else
		res.drawString("texts", key, x, y, v or "VCENTER", h or "HCENTER")
	end
end

-- The localized text of a key (the key itself without texts).
function word(key)
	if not textsLoaded then
		return key
	end
	return res.getString("texts", key)
end

-- A round button: { id, sprite, x, y, r, quiet }.
function makeButton(id, spriteName, x, y, r, quiet)
	return { id = id, sprite = spriteName, x = x, y = y, r = r or 48, quiet = quiet }
end

local function inside(b, x, y)
	local dx, dy = x - b.x, y - b.y
	return dx * dx + dy * dy <= b.r * b.r
end

-- The button the player tapped this frame (pressed and released on it), or
-- nil. It clicks, unless it is marked quiet (it clicks itself).
function tappedButton(buttons)
	if not pointer.released then
		return nil
	end
	for _, b in ipairs(buttons) do
		if inside(b, pointer.x, pointer.y) and inside(b, pointer.pressX, pointer.pressY) then
			if not b.quiet then
				playSound("ui_click", 0.8, TRACK_UI)
			end
			return b.id
		end
	end
	return nil
end

function drawButtons(buttons)
	for _, b in ipairs(buttons) do
		local scale = 1
		if pointer.held and inside(b, pointer.x, pointer.y) and inside(b, pointer.pressX, pointer.pressY) then
			scale = 0.92
		end
		local w = res.getSpriteBounds(b.sprite)
		if not (w and w > 0) or not sprite(b.sprite, b.x, b.y, scale * 2 * b.r / w) then
			-- Without the picture a plain disc keeps the button usable.
			drawRect(0.9, 0.6, 0.2, 0.9, b.x - b.r, b.y - b.r, b.x + b.r, b.y + b.r, false)
			resetRenderState()
		end
	end
end

-- The scale of the interface: 1 on a 1024 x 768 screen, less on a smaller
-- one, more on a larger one (the fonts keep their size).
function uiScale()
	return math.min(screenWidth / 1024, screenHeight / 768)
end

-- Where a picture covers the whole screen at its own aspect (x, y, w, h of
-- its top-left corner and size): scaled until it fills both ways, centred
-- across, its top at the top of the screen (the lower sky lies behind the
-- hills). A picture stretched to the screen instead turns the sun into an
-- oval on any screen that is not 4:3.
function coverRect(w, h)
	local s = math.max(screenWidth / w, screenHeight / h)
	return (screenWidth - w * s) / 2, 0, w * s, h * s
end

-- Draws a background picture covering the screen; false without the picture.
function drawCover(name)
	local w, h = res.getSpriteBounds(name)
	if w == nil or w <= 0 or h <= 0 then
		return false
	end
	local x, y, cw, ch = coverRect(w, h)
	res.drawSprite(name, x, y, "TOP", "LEFT", cw, ch)
	return true
end

-- The meadow behind the menus.
function drawMenuBackdrop()
	resetRenderState()
	local sw, sh = screenWidth, screenHeight
	setBGColor(120, 190, 240)
	drawCover("bg_sky")
	if hasSprite("bg_hills") then
		stretched("bg_hills", sw / 2, sh - 50 - sw * 160 / 1024, sw, sw * 320 / 1024)
	end
	if hasSprite("theme_tree") then
		stretched("theme_tree", sw * 0.1, sh - 70 - 120, 160, 240)
		stretched("theme_tree", sw * 0.88, sh - 74 - 96, 128, 192)
	end
	if hasSprite("theme_cloud") then
		local drift = (menuTime * 12) % (sw + 400)
		stretched("theme_cloud", drift - 200, sh * 0.14, 200, 100)
		stretched("theme_cloud", (drift + sw * 0.55) % (sw + 400) - 200, sh * 0.24, 150, 75)
	end
	if hasSprite("fg_grass") then
		stretched("fg_grass", sw / 2, sh - 48, sw, 96)
	else
		drawRect(96 / 255, 66 / 255, 40 / 255, 1, 0, sh - 60, sw, sh, false)
		resetRenderState()
	end
end

-- Main menu -----------------------------------------------------------------

local SLIDER_WIDTH = 300
-- Half the height of a line of the small font, and the room between rows.
local HALF_LINE = 14
local ROW_GAP = 12

-- The main menu, top down: the logo, the play button with its label under
-- it, the sound and music switches, the volume slider; each row placed
-- below the one above it, so nothing runs into its neighbour at any size.
function menuLayout()
	local cx, sh = screenWidth / 2, screenHeight
	local u = uiScale()
	local play = makeButton("play", "button_play", cx, sh * 0.50, 80 * u)
	local labelY = play.y + play.r + 8 + HALF_LINE
	local switchR = 40 * u
	local switchY = labelY + HALF_LINE + ROW_GAP * u + switchR
	local buttons = {
		play,
		makeButton("sound", settings.sound and "button_sound_on" or "button_sound_off", cx - 70 * u, switchY, switchR, true),
		makeButton("music", settings.music and "button_music_on" or "button_music_off", cx + 70 * u, switchY, switchR),
		makeButton("language", "", screenWidth - 90, sh - 40, 60),
	}
	local slider = { x = cx, y = switchY + switchR + 2 * ROW_GAP * u + 20, w = SLIDER_WIDTH * u, scale = u }
	return buttons, slider, { labelY = labelY, logoY = sh * 0.22, logoScale = u }
end

function enterMenu()
	gameState = "menu"
	setPhysicsEnabled(false)
	_G.particles.clearMenuParticlesNative()
	print("game: menu\n")
end

local function updateSlider(slider)
	local left = slider.x - slider.w / 2
	if pointer.held and math.abs(pointer.pressY - slider.y) < 30 and pointer.pressX >= left - 20 and pointer.pressX <= left + slider.w + 20 then
		local v = math.max(0, math.min(1, (pointer.x - left) / slider.w))
		if math.abs(v - settings.volume) > 0.001 then
			settings.volume = v
			draggingVolume = true
			applyAudioSettings()
		end
	end
	if pointer.released and draggingVolume then
		draggingVolume = false
		saveSettings()
		playSound("ui_click", 0.8, TRACK_UI)
	end
end

function updateMenu(dt)
	local buttons, slider = menuLayout()
	local id = tappedButton(buttons)
	if id == "play" then
		enterLevelSelect()
	elseif id == "sound" then
		-- The switch clicks once switched: heard when it turns the sound on,
		-- not a cut-off click when it turns it off.
		settings.sound = not settings.sound
		print("game: sound " .. (settings.sound and "on" or "off") .. "\n")
		applyAudioSettings()
		playSound("ui_click", 0.8, TRACK_UI)
		saveSettings()
	elseif id == "music" then
		settings.music = not settings.music
		print("game: music " .. (settings.music and "on" or "off") .. "\n")
		applyAudioSettings()
		saveSettings()
	elseif id == "language" then
		useLanguage(currentLanguage == "de_DE" and "en_EN" or "de_DE")
		settings.language = currentLanguage or settings.language
		saveSettings()
	end
	updateSlider(slider)
	-- The back key in the main menu ends the game (the settings are saved
	-- on the way out).
	if backPressed() then
		print("game: quit\n")
		requestExit()
	end
end

function drawMenu()
	drawMenuBackdrop()
	local buttons, slider, marks = menuLayout()
	local cx, sh = screenWidth / 2, screenHeight
	local bob = math.sin(menuTime * 2) * 6 * marks.logoScale
	if not sprite("logo", cx, marks.logoY + bob, marks.logoScale) then
		text("font_big", "Flindor", cx, marks.logoY, "VCENTER", "HCENTER", true)
	end
	drawButtons({ buttons[1], buttons[2], buttons[3] })
	text("font_small", "play", cx, marks.labelY)
	-- Volume slider.
	local left = slider.x - slider.w / 2
	sprite("slider_track", slider.x, slider.y, slider.scale)
	sprite("slider_knob", left + slider.w * settings.volume, slider.y, slider.scale)
	text("font_small", "volume", left - 24, slider.y, "VCENTER", "RIGHT")
	text("font_small", string.format("%d%%", math.floor(settings.volume * 100 + 0.5)), left + slider.w + 24, slider.y, "VCENTER", "LEFT", true)
	-- Language switch: the name of the other language.
	text("font_small", "language_other", screenWidth - 90, sh - 40)
end

-- Level select ------------------------------------------------------------

local function levelSelectLayout()
	local buttons = { makeButton("back", "button_back", 70, 70, 40) }
	local tiles = {}
	local spacing = 170
	local startX = screenWidth / 2 - (levelCount - 1) * spacing / 2
	for n = 1, levelCount do
		tiles[n] = { n = n, x = startX + (n - 1) * spacing, y = screenHeight * 0.45, r = 56 }
	end
	return buttons, tiles
end

function enterLevelSelect()
	gameState = "levels"
	setPhysicsEnabled(false)
	print("game: level select\n")
	for n = 1, levelCount do
		local record = levelRecord(n)
		if record then
			print(string.format("game: level select best %d %d\n", n, record.score))
		end
	end
end

function updateLevelSelect(dt)
	local buttons, tiles = levelSelectLayout()
	local id = tappedButton(buttons)
	if id == "back" or backPressed() then
		enterMenu()
		return
	end
	for _, tile in ipairs(tiles) do
		local dx, dy = pointer.x - tile.x, pointer.y - tile.y
		local pdx, pdy = pointer.pressX - tile.x, pointer.pressY - tile.y
		if pointer.released and math.abs(dx) < tile.r and math.abs(dy) < tile.r and math.abs(pdx) < tile.r and math.abs(pdy) < tile.r then
			if isLevelUnlocked(tile.n) then
				playSound("ui_click", 0.8, TRACK_UI)
				startLevel(tile.n)
			end
			return
		end
	end
end

function drawLevelSelect()
	drawMenuBackdrop()
	local buttons, tiles = levelSelectLayout()
	text("font_big", "levels", screenWidth / 2, screenHeight * 0.16)
	drawButtons(buttons)
	for _, tile in ipairs(tiles) do
		local unlocked = isLevelUnlocked(tile.n)
		if unlocked then
			if not sprite("level_tile", tile.x, tile.y) then
				drawRect(0.95, 0.8, 0.4, 1, tile.x - 56, tile.y - 56, tile.x + 56, tile.y + 56, false)
				resetRenderState()
			end
			text("font_big", string.format("%d", tile.n), tile.x, tile.y - 14, "VCENTER", "HCENTER", true)
			local record = levelRecord(tile.n)
			local stars = record and record.stars or 0
			for k = 1, 3 do
				sprite(k <= stars and "star_full" or "star_empty", tile.x + (k - 2) * 30, tile.y + 34, 0.42)
			end
			if record then
				text("font_small", string.format("%d", record.score), tile.x, tile.y + 84, "VCENTER", "HCENTER", true)
			end
		else
			if not sprite("level_tile_locked", tile.x, tile.y) then
				drawRect(0.5, 0.5, 0.5, 1, tile.x - 56, tile.y - 56, tile.x + 56, tile.y + 56, false)
				resetRenderState()
			end
		end
	end
	text("font_small", "choose_level", screenWidth / 2, screenHeight * 0.72)
end
