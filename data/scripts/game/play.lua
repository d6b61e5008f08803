-- A level: building it from its file, the slingshot, the shots, what breaks,
-- the score and the end of the level.

local math, string, table, pairs, ipairs, type, tostring = _G.math, _G.string, _G.table, _G.pairs, _G.ipairs, _G.type, _G.tostring

PIXELS = 20 -- pixels per physics unit
GRAVITY = 20 -- the world's gravity, physics units per second squared
MAX_PULL = 4.6 -- how far the band stretches, physics units
LAUNCH_POWER = 8.2 -- launch speed per unit of stretch
GROUND_SCREEN_MARGIN = 60 -- pixels between the ground line and the bottom of the screen

-- Camera ----------------------------------------------------------------------

camera = { scale = 1, left = 0, top = 0 }

-- The view spans the level's width (viewWidth units from viewLeft) and, on a
-- screen wider than 4:3, the height that width has on a 4:3 screen: there
-- the height sets the scale and the extra width shows more meadow on both
-- sides, so the level's sky (its clouds) is never cut off at the top.
function placeCamera(viewLeft, viewWidth)
	local width = viewWidth * PIXELS
	local w = screenWidth / width
	local left = viewLeft * PIXELS
	if screenWidth * 3 > screenHeight * 4 then
		local height = width * (768 - GROUND_SCREEN_MARGIN) / 1024
		w = (screenHeight - GROUND_SCREEN_MARGIN) / height
		left = left - (screenWidth / w - width) / 2
	end
	camera.scale = w
	camera.left = left
	camera.top = -(screenHeight - GROUND_SCREEN_MARGIN) / w
	setWorldScale(w)
	setTopLeft(camera.left, camera.top)
end

-- Physics units to screen pixels and back.
function toScreen(x, y)
	return camera.scale * (x * PIXELS - camera.left), camera.scale * (y * PIXELS - camera.top)
end

function toWorld(sx, sy)
	return (sx / camera.scale + camera.left) / PIXELS, (sy / camera.scale + camera.top) / PIXELS
end

-- The world's render state, for the native drawing in world pixels.
function worldRenderState()
	setRenderState(-camera.left, -camera.top, camera.scale, camera.scale, 0, 0, 0, 1)
end

-- Building ----------------------------------------------------------------------

local Z_STATIC, Z_BLOCK, Z_TARGET, Z_PROJECTILE = 1, 2, 3, 4

local function definition(name)
	local blocks = blockTable and blockTable.blocks
	return blocks and blocks[name]
end

local function material(name)
	local materials = blockTable and blockTable.materials
	return materials and materials[name]
end

local function stateSprite(def, state)
	if def.states and def.states > 0 then
		return def.sprite .. "_" .. state
	end
	return def.sprite
end

-- The block table of a box: one fixture of the material, the outline drawn
-- in by the polygon skin so the body is as large as its picture.
local function boxBlock(def, mat)
	local sx = 0.5 - 0.1 / def.w
	local sy = 0.5 - 0.1 / def.h
	return {
		materials = { [def.material] = { density = mat.density, friction = mat.friction, restitution = mat.restitution } },
		shapes = { box = { { x = -sx, y = -sy }, { x = sx, y = -sy }, { x = sx, y = sy }, { x = -sx, y = sy } } },
		fixtures = { { shape = "box", material = def.material } },
	}
end

-- Makes one level object from its definition; returns true when it stands.
function createPiece(name, defName, x, y, angle)
	local def = definition(defName)
	if type(def) ~= "table" then
		print("level: unknown definition " .. tostring(defName) .. "\n")
		return false
	end
	if def.type == "decoration" or def.type == "launcher" or def.type == "projectile" then
		return false
	end
	local mat = material(def.material)
	if type(mat) ~= "table" then
		print("level: unknown material " .. tostring(def.material) .. "\n")
		return false
	end
	local static = def.static == true or mat.density == 0
	local z = static and Z_STATIC or (def.target and Z_TARGET or Z_BLOCK)
	local spriteName = stateSprite(def, 0)
	if def.type == "circle" then
		createCircle(name, spriteName, x, y, def.radius, static and 0 or mat.density, mat.friction, mat.restitution, true, false, z)
	else
		createBlock({ name = name, sprite = spriteName, block = boxBlock(def, mat), x = x, y = y, w = def.w, h = def.h,
			collision = true, controllable = false, z_order = z })
		if static then
			setStatic(name, true)
		end
	end
	if angle and angle ~= 0 then
		setRotation(name, angle)
	end
	local t = objects.world[name]
	t.material = def.material
	t.damageFactors = def.material
	t.definition = defName
	t.defence = def.defence or mat.defence or 0
	local strength = def.strength or mat.strength
	if strength then
		t.strength = strength
	end
	if mat.kind ~= "none" then
		setMaterial(name, mat.kind)
	end
	if not static then
		setObjectParameter(name, 6, 0.5) -- wobbles when hit
		setObjectParameter(name, 7, 3)
	end
	pieces[name] = { def = def, mat = mat, maxStrength = strength or 0, state = 0, target = def.target == true }
	if def.target then
		targetsLeft = targetsLeft + 1
	end
	return true
end

local function sortedKeys(t)
	local keys = {}
	for k, v in pairs(t) do
		if type(v) == "table" then
			keys[#keys + 1] = k
		end
	end
	table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
	return keys
end

local function placeScenery(level)
	if not themeReady or type(level.themeSprites) ~= "table" then
		return
	end
	for i, s in ipairs(level.themeSprites) do
		local def = definition(s.definition)
		if type(def) == "table" and hasSprite(def.sprite) then
			local scale = s.scale or 1
			createThemeSprite("deco" .. i, def.sprite, s.x or 0, s.y or 0, scale, scale, 0, s.layer or def.layer or 1, 0, s.mirrored == true)
		end
	end
end

-- A theme can be set only when the pictures of all its layers are loaded.
function themeLoadable(name)
	local theme = blockTable and blockTable.themes and blockTable.themes[name]
	if type(theme) ~= "table" then
		return false
	end
	for _, list in ipairs({ theme.bgLayers or {}, theme.fgLayers or {} }) do
		for _, layer in ipairs(list) do
			if type(layer[2]) ~= "string" or not hasSprite(layer[2]) then
				return false
			end
		end
	end
	return true
end

-- Level ---------------------------------------------------------------------

function startLevel(n)
	setPhysicsEnabled(false)
	level = nil
	pieces = {}
	targetsLeft = 0
	deadBlocks = {}
	scoreTable = { blocks = { score = 0 } }
	loadedObjects = nil
	loadLevel(levelPath .. "/level" .. n)
	if type(loadedObjects) ~= "table" or type(loadedObjects.world) ~= "table" then
		print("level: level " .. n .. " could not be loaded\n")
		enterLevelSelect()
		return
	end
	level = loadedObjects
	levelNumber = n
	physicsToWorld = PIXELS

	themeReady = themeLoadable(level.theme or "meadow")
	if themeReady then
		setTheme(level.theme or "meadow")
	else
		setBGColor(120, 190, 240)
	end
	for _, name in ipairs(sortedKeys(level.world)) do
		local o = level.world[name]
		createPiece(o.name or name, o.definition, o.x or 0, o.y or 0, o.angle or 0)
	end
	if type(level.joints) == "table" then
		for _, name in ipairs(sortedKeys(level.joints)) do
			createJoint(level.joints[name])
		end
	end
	placeScenery(level)
	-- The ground: immovable, wider than any level, its top at y = 0.
	createBox("ground", "", 60, 10, 600, 20, 0, 0.9, 0.05, true, false, 0)
	setMaterial("ground", "immovable")

	-- The slingshot and what it throws.
	local launcher = definition("launcher")
	local lx = (level.projectileCameraData and level.projectileCameraData.launcherX) or 7
	launcherPos = { x = lx, y = 0 }
	local band = (launcher and launcher.band) or { x = 0, y = -6.3 }
	bandPos = { x = lx + band.x, y = band.y }
	rubberBandPos = { x = bandPos.x, y = bandPos.y }
	queue = {}
	local counts = level.counts and level.counts.projectiles
	if type(counts) == "table" then
		for i, p in ipairs(counts) do
			queue[i] = p
		end
	end
	if #queue == 0 then
		queue = { "projectile_basic", "projectile_basic", "projectile_basic" }
	end

	local view = level.castleCameraData or {}
	placeCamera(view.left or -2, view.width or 58)
	local right = (view.left or -2) + (view.width or 58)
	viewRight = right + 2
	setLevelLimits(-20, -90, right + 25, 0)
	setParticleSystemLimits(-30 * PIXELS, (right + 25) * PIXELS)

	shot = nil
	trail = {}
	lastTrail = {}
	shotCount = 0
	aiming = false
	popups = {}
	bonusScore = 0
	shownScore = -1
	ended = nil
	endTimer = 0
	restTimer = 0
	waitTimer = 0
	aimAnimation = 0
	gameState = "play"
	_G.particles.clearMenuParticlesNative()
	setPhysicsEnabled(true)
	print(string.format("game: level %d started\n", n))
end

function currentScore()
	local blocks = scoreTable and scoreTable.blocks and scoreTable.blocks.score or 0
	return math.floor(blocks + bonusScore)
end

-- Score popups rise from where the points were made, in the outlined font
-- (readable over clouds and smoke).
POPUP_RISE = 60 -- pixels a second
POPUP_TIME = 1.3 -- seconds

local function popupFont()
	return fontsLoaded.font_outline and "font_outline" or "font_small"
end

-- The screen position of a popup now.
function popupPosition(p)
	return p.x, p.y - p.time * POPUP_RISE
end

-- Where a new popup of w by h pixels goes when it would start at (x, y):
-- above every live popup it would cover, so that two numbers never read as
-- one ("5000" over "80" as "5080"). All popups rise alike, so popups apart
-- when they start stay apart.
function placePopup(list, x, y, w, h)
	local moved = true
	while moved do
		moved = false
		for _, p in ipairs(list) do
			local px, py = popupPosition(p)
			if math.abs(px - x) * 2 < p.w + w and math.abs(py - y) * 2 < p.h + h then
				y = py - (p.h + h) / 2 - 2
				moved = true
			end
		end
	end
	return x, y
end

-- The size of a popup's text.
local function popupSize(text)
	local font = popupFont()
	if not fontsLoaded[font] then
		return 16 * #text, 30
	end
	res.useFont(font)
	return res.getStringWidth(text) + 4, res.getFontHeight() + 2
end

function addScore(points, x, y)
	if ended or points <= 0 then
		return
	end
	bonusScore = bonusScore + points
	if x then
		local text = string.format("%d", points)
		local w, h = popupSize(text)
		local sx, sy = toScreen(x, y)
		sx, sy = placePopup(popups, sx, sy, w, h)
		popups[#popups + 1] = { x = sx, y = sy, w = w, h = h, text = text, time = 0 }
	end
end

-- Damage pictures follow the remaining strength.
function showDamage(name)
	local piece = pieces[name]
	local t = objects.world[name]
	if not piece or type(t) ~= "table" or type(t.strength) ~= "number" or piece.maxStrength <= 0 then
		return
	end
	local states = piece.def.states or 0
	if states < 2 then
		return
	end
	local ratio = t.strength / piece.maxStrength
	local state = 0
	if ratio <= 0.34 then
		state = 2
	elseif ratio <= 0.7 then
		state = 1
	end
	if state > states - 1 then
		state = states - 1
	end
	if state > piece.state then
		piece.state = state
		setSprite(name, stateSprite(piece.def, state))
	end
end

-- Contacts, called by the physics step ----------------------------------------

function blockCollision(a, b, impact, damaged)
	showDamage(a)
	showDamage(b)
	if impact > 4 then
		local pa, pb = pieces[a], pieces[b]
		local piece = pa or pb
		if pa and pb and pb.mat.density > pa.mat.density then
			piece = pb
		end
		if piece and piece.mat.impact then
			playImpactSound(piece.mat.impact, math.min(1, impact / 40))
		end
	end
end

function projectileCollision(projectile, other, impact, scoreValue)
	if scoreValue > 0 and pieces[other] then
		local t = objects.world[other]
		local x, y = 0, 0
		if type(t) == "table" then
			x, y = t.x, t.y
		end
		addScore(math.floor(scoreValue) * 10, x, y - 1)
	end
	showDamage(other)
	local piece = pieces[other]
	if impact > 2 then
		playImpactSound(piece and piece.mat.impact or "impact_wood", math.min(1, impact / 50))
	end
	if shot and shot.name == projectile then
		shot.hit = true
		if shot.def.explosion and impact > 1 then
			shot.explode = true
		end
	end
end

-- Breaking ------------------------------------------------------------------

-- Pushes and hurts everything near (x, y) (physics units).
function explode(x, y, blast)
	local r = blast.radius
	local found = getIntersectingObjects({ x = x, y = y, left = -r, right = r, down = -r, up = r })
	local seen = {}
	for _, name in ipairs(found) do
		local t = objects.world[name]
		if not seen[name] and type(t) == "table" and name ~= "ground" then
			seen[name] = true
			local dx, dy = t.x - x, t.y - y
			local d = math.sqrt(dx * dx + dy * dy)
			if d < r then
				local f = 1 - d / r
				if d < 0.01 then
					dx, dy, d = 0, -1, 1
				end
				local mass = t.mass or 1
				applyImpulse(name, dx / d * blast.push * f * mass, (dy / d - 0.4) * blast.push * f * mass, t.x, t.y)
				if type(t.strength) == "number" and pieces[name] then
					t.strength = t.strength - blast.damage * f
					if t.strength <= 0 then
						deadBlocks[name] = t
					else
						showDamage(name)
					end
				end
			end
		end
	end
	_G.particles.addParticles("smoke", 12, x * PIXELS, y * PIXELS, r * 10, r * 10, 0, 1, true)
	_G.particles.addParticles("spark", 24, x * PIXELS, y * PIXELS, 30, 30, 0, 1, true)
	playWorldSound("explosion", 1.0)
end

local function breakPiece(name, quietly)
	local piece = pieces[name]
	local t = objects.world[name]
	if not piece or type(t) ~= "table" then
		removeObject(name)
		return
	end
	local x, y, angle = t.x, t.y, t.angle or 0
	local def, mat = piece.def, piece.mat
	pieces[name] = nil
	removeObject(name)
	local w = (def.w or (def.radius or 1) * 2) * PIXELS
	local h = (def.h or (def.radius or 1) * 2) * PIXELS
	if mat.particle then
		_G.particles.addParticles(mat.particle, piece.target and 10 or 14, x * PIXELS, y * PIXELS, w, h, angle, 1, true)
	end
	_G.particles.addParticles("smoke", 3, x * PIXELS, y * PIXELS, w, h, angle, 1, true)
	if mat.breaks then
		playWorldSound(mat.breaks, 0.9)
	end
	if piece.target then
		targetsLeft = targetsLeft - 1
		addScore(def.score or 5000, x, y - 1.5)
		print("game: target destroyed " .. name .. "\n")
	elseif not quietly then
		if def.score then
			addScore(def.score, x, y - 1)
		end
		print("game: block broken " .. name .. "\n")
	end
	if def.explosion then
		explode(x, y, def.explosion)
	end
end

-- Called after every physics step: removes what broke in it.
function removeBlocks()
	if type(deadBlocks) ~= "table" or _G.next(deadBlocks) == nil then
		return
	end
	local names = {}
	for name in pairs(deadBlocks) do
		names[#names + 1] = name
	end
	table.sort(names)
	for _, name in ipairs(names) do
		deadBlocks[name] = nil
	end
	for _, name in ipairs(names) do
		breakPiece(name)
	end
end

-- Objects that fell out of the level go; a target that does counts as beaten.
local function removeFallen()
	local fallen = {}
	for name in pairs(pieces) do
		local t = objects.world[name]
		if type(t) == "table" and t.frozen == true then
			fallen[#fallen + 1] = name
		end
	end
	table.sort(fallen)
	for _, name in ipairs(fallen) do
		breakPiece(name, true)
	end
end

-- Shots ----------------------------------------------------------------------

local function pullVector()
	local wx, wy = toWorld(pointer.x, pointer.y)
	local dx, dy = wx - bandPos.x, wy - bandPos.y
	local d = math.sqrt(dx * dx + dy * dy)
	if d > MAX_PULL then
		dx, dy = dx / d * MAX_PULL, dy / d * MAX_PULL
		d = MAX_PULL
	end
	return dx, dy, d
end

-- The launch velocity of a pull.
local function launchVelocity(dx, dy)
	return -dx * LAUNCH_POWER, -dy * LAUNCH_POWER
end

local function launch(dx, dy)
	local defName = table.remove(queue, 1)
	local def = definition(defName) or definition("projectile_basic")
	if not def then
		return
	end
	shotCount = shotCount + 1
	local name = "projectile" .. shotCount
	local x, y = bandPos.x + dx, bandPos.y + dy
	createCircle(name, def.sprite, x, y, def.radius, def.density, 0.6, 0.25, true, true, Z_PROJECTILE)
	local t = objects.world[name]
	t.material = "projectile"
	t.damageFactors = def.damageFactors
	setMaterial(name, "none")
	local vx, vy = launchVelocity(dx, dy)
	setVelocity(name, vx, vy)
	shot = { name = name, def = def, time = 0, slow = 0, hit = false, trailTime = 0 }
	-- The dots of this flight; the last flight's stay until the next throw.
	lastTrail = trail
	trail = {}
	playSound("launch", 0.9)
	print("game: launch\n")
end

local function endShot()
	local t = objects.world[shot.name]
	if type(t) == "table" then
		_G.particles.addParticles("smoke", 5, t.x * PIXELS, t.y * PIXELS, 40, 40, 0, 1, true)
		removeObject(shot.name)
	end
	shot = nil
end

local function updateShot(dt)
	local t = objects.world[shot.name]
	if type(t) ~= "table" then
		shot = nil
		return
	end
	shot.time = shot.time + dt
	shot.trailTime = shot.trailTime + dt
	if shot.trailTime >= 0.06 and not shot.hit and #trail < 120 then
		shot.trailTime = 0
		trail[#trail + 1] = { x = t.x, y = t.y }
	end
	if shot.explode then
		local x, y, blast = t.x, t.y, shot.def.explosion
		removeObject(shot.name)
		shot = nil
		explode(x, y, blast)
		return
	end
	local speed = math.sqrt((t.xVel or 0) ^ 2 + (t.yVel or 0) ^ 2)
	if speed < 3.0 then
		shot.slow = shot.slow + dt
	else
		shot.slow = 0
	end
	-- A shot is over once its projectile crawls, leaves the view or has flown long enough.
	if t.frozen == true or shot.slow > 0.6 or shot.time > 6 or t.x > viewRight then
		endShot()
	end
end

local function updateAiming()
	if shot or #queue == 0 then
		aiming = false
		return
	end
	if pointer.pressed and not aiming then
		local sx, sy = toScreen(bandPos.x, bandPos.y)
		local dx, dy = pointer.x - sx, pointer.y - sy
		if dx * dx + dy * dy < 110 * 110 then
			aiming = true
			playSound("stretch", 0.7)
		end
	end
	if aiming and (pointer.released or not pointer.held) then
		aiming = false
		local dx, dy, d = pullVector()
		if d > 0.8 then
			launch(dx, dy)
		end
	end
end

-- The end of the level --------------------------------------------------------

-- A won level earns one star at least; the limits of starLimits.lua give more.
local function starsFor(n, score)
	local limits = starTable and starTable["level" .. n]
	local stars = 1
	if type(limits) == "table" then
		for k = 1, 3 do
			if type(limits[k]) == "number" and score >= limits[k] then
				stars = k
			end
		end
	end
	return stars
end

local function finishLevel(won)
	if ended then
		return
	end
	-- The popups of the play go with it: they would stand still under the panel.
	popups = {}
	local unused = #queue
	if won then
		bonusScore = bonusScore + unused * 10000
	end
	local score = currentScore()
	ended = { won = won, score = score, stars = 0, bonus = won and unused * 10000 or 0, time = 0 }
	if won then
		ended.stars = starsFor(levelNumber, score)
		ended.best = recordLevelResult(levelNumber, score, ended.stars)
		print(string.format("game: score %d\n", score))
		print(string.format("game: level %d won score %d stars %d\n", levelNumber, score, ended.stars))
		playSound("level_won", 1.0, TRACK_UI)
		_G.particles.addParticles("celebrate", 40, screenWidth / 2, screenHeight * 0.3, 300, 40, 0, 0, true)
		postHighscore(leaderboards and leaderboards.total or "flindor.total", totalBestScore())
		if type(achievements) == "table" and achievements.firstLevel then
			unlockAchievement(achievements.firstLevel, "")
		end
	else
		ended.best = false
		print(string.format("game: level %d lost score %d\n", levelNumber, score))
		playSound("level_lost", 1.0, TRACK_UI)
	end
	shownScore = score
	gameState = "result"
end

local function updateEnd(dt)
	if targetsLeft <= 0 then
		endTimer = endTimer + dt
		if endTimer > 1.2 then
			finishLevel(true)
		end
		return
	end
	if shot == nil and #queue == 0 and not aiming then
		waitTimer = waitTimer + dt
		if hasMovingObjects then
			restTimer = 0
		else
			restTimer = restTimer + dt
		end
		if restTimer > 1.0 or waitTimer > 8 then
			finishLevel(false)
		end
	end
end

-- The frame -------------------------------------------------------------------

local function pauseLayout()
	return { makeButton("pause", "button_pause", 56, 56, 36) }
end

function updatePlay(dt)
	aimAnimation = aimAnimation + dt * 5
	local id = tappedButton(pauseLayout())
	if id == "pause" or backPressed() then
		enterPause()
		return
	end
	if pointer.pressed then
		local b = pauseLayout()[1]
		if (pointer.x - b.x) ^ 2 + (pointer.y - b.y) ^ 2 <= b.r * b.r then
			return
		end
	end
	updateAiming()
	if shot then
		updateShot(dt)
	end
	removeFallen()
	for i = #popups, 1, -1 do
		popups[i].time = popups[i].time + dt
		if popups[i].time > POPUP_TIME then
			table.remove(popups, i)
		end
	end
	local score = currentScore()
	if score ~= shownScore then
		shownScore = score
		print(string.format("game: score %d\n", score))
	end
	updateEnd(dt)
end

-- Drawing ---------------------------------------------------------------------

local function drawWorldSprite(name, x, y, w, h)
	local sx, sy = toScreen(x, y)
	local s = camera.scale
	if w then
		stretched(name, sx, sy, w * s, h * s)
	else
		local sw, sh = res.getSpriteBounds(name)
		if sw and sw > 0 then
			stretched(name, sx, sy, sw * s, sh * s)
		end
	end
end

local function drawBand(fromX, fromY, toX, toY)
	local x1, y1 = toScreen(fromX, fromY)
	local x2, y2 = toScreen(toX, toY)
	drawLine2D(x1, y1, x2, y2, math.max(3, 7 * camera.scale), 90, 50, 30, 255)
end

-- The predicted flight: where a body launched now is after each physics step.
local function drawAimGuide(x0, y0, vx, vy)
	local dt = 1 / 30
	local phase = (aimAnimation * 0.12) % 0.12
	local t = phase
	local hasDot = hasSprite("aim_dot")
	while t < 2.4 do
		local n = math.floor(t / dt)
		local function at(j)
			return x0 + vx * dt * j, y0 + vy * dt * j + (j * j + j) * 0.5 * GRAVITY * dt * dt
		end
		local ax, ay = at(n)
		local bx, by = at(n + 1)
		local u = t / dt - n
		local px, py = ax + (bx - ax) * u, ay + (by - ay) * u
		local f = 1 - t / 3
		local sx, sy = toScreen(px, py)
		local size = 22 * f * math.max(0.8, camera.scale)
		if hasDot then
			stretched("aim_dot", sx, sy, size, size)
		else
			drawRect(1, 1, 1, 0.8 * f, sx - size / 2, sy - size / 2, sx + size / 2, sy + size / 2, false)
			resetRenderState()
		end
		t = t + 0.12
	end
end

-- True when the next projectile sits in the slingshot: between shots, with
-- projectiles left.
local function projectileLoaded()
	return shot == nil and #queue > 0
end

local function drawLauncher()
	local lx = launcherPos.x
	local backY = -75 / PIXELS
	local waiting = projectileLoaded()
	local dx, dy = 0, 0
	if aiming then
		dx, dy = pullVector()
	end
	local px, py = bandPos.x + dx, bandPos.y + dy
	drawWorldSprite("launcher_back", lx, backY)
	if waiting then
		drawBand(bandPos.x + 0.8, bandPos.y - 0.3, px, py)
		local def = definition(queue[1])
		if def then
			local r = def.radius * 2 * PIXELS
			drawWorldSprite(def.sprite, px, py, r, r)
		end
		drawBand(bandPos.x - 0.8, bandPos.y - 0.3, px, py)
	end
	drawWorldSprite("launcher_front", lx, backY)
end

local function drawTrail(dots, alpha)
	local hasDot = hasSprite("aim_dot")
	for i, p in ipairs(dots) do
		local sx, sy = toScreen(p.x, p.y)
		local size = (i % 2 == 0 and 7 or 10) * math.max(0.7, camera.scale)
		if hasDot then
			setRenderState(0, 0, 1, 1, 0, 0, 0, alpha)
			stretched("aim_dot", sx, sy, size, size)
		end
	end
	resetRenderState()
end

local function drawHud()
	resetRenderState()
	drawButtons(pauseLayout())
	-- Projectiles still to throw, each once: the one in the slingshot is
	-- drawn there, the bar lists the ones after it.
	local first = projectileLoaded() and 2 or 1
	for i = first, #queue do
		local def = definition(queue[i])
		if def then
			sprite(def.sprite, 150 + (i - first) * 40, 56, 0.65)
		end
	end
	local score = ended and ended.score or currentScore()
	text("font_big", string.format("%d", score), screenWidth - 24, 40, "VCENTER", "RIGHT", true)
	local record = levelRecord(levelNumber)
	if record then
		text("font_small", word("best") .. " " .. string.format("%d", record.score), screenWidth - 24, 84, "VCENTER", "RIGHT", true)
	end
	text("font_small", word("level") .. " " .. levelNumber, screenWidth / 2, 32, "VCENTER", "HCENTER", true)
	local font = popupFont()
	for _, p in ipairs(popups) do
		local x, y = popupPosition(p)
		text(font, p.text, x, y, "VCENTER", "HCENTER", true)
	end
end

-- Without the block pictures every object is drawn as a plain box in its
-- material's colour (upright), so the game stays playable.
local FALLBACK_COLOURS = {
	wood = { 0.75, 0.5, 0.25 }, stone = { 0.55, 0.55, 0.6 }, glass = { 0.7, 0.9, 1.0 },
	static = { 0.35, 0.35, 0.4 }, hazard = { 0.9, 0.3, 0.1 }, target = { 0.3, 0.8, 0.3 }, bonus = { 1, 0.9, 0.2 },
}

local function drawFallbackObjects()
	local names = {}
	for name in pairs(pieces) do
		names[#names + 1] = name
	end
	if shot then
		names[#names + 1] = shot.name
	end
	for _, name in ipairs(names) do
		local t = objects.world[name]
		local piece = pieces[name]
		if type(t) == "table" then
			local def = piece and piece.def or shot.def
			local c = FALLBACK_COLOURS[piece and def.material or "static"] or { 1, 1, 1 }
			local hw = (def.w or (def.radius * 2)) / 2
			local hh = (def.h or (def.radius * 2)) / 2
			local x1, y1 = toScreen(t.x - hw, t.y - hh)
			local x2, y2 = toScreen(t.x + hw, t.y + hh)
			drawRect(c[1], c[2], c[3], 1, x1, y1, x2, y2, false)
		end
	end
	resetRenderState()
end

function drawLevel()
	if themeReady then
		local theme = blockTable.themes[level.theme or "meadow"]
		resetRenderState()
		if theme.sky then
			drawCover(theme.sky)
		end
		drawBackgroundNative()
		drawForegroundNative()
	else
		resetRenderState()
		local _, gy = toScreen(0, 0)
		drawRect(96 / 255, 66 / 255, 40 / 255, 1, 0, gy, screenWidth, screenHeight, false)
	end
	resetRenderState()
	-- The trails lie under the slingshot and the projectile waiting in it.
	drawTrail(lastTrail, 0.35)
	drawTrail(trail, 0.8)
	drawLauncher()
	worldRenderState()
	drawGameNative()
	resetRenderState()
	if not hasSprite("block_wood_square_0") then
		drawFallbackObjects()
	end
	if aiming then
		local dx, dy = pullVector()
		local vx, vy = launchVelocity(dx, dy)
		drawAimGuide(bandPos.x + dx, bandPos.y + dy, vx, vy)
	end
	drawHud()
end

-- Pause and the result window ---------------------------------------------------

-- A panel is a column of rows (its title, the stars, lines of text, the
-- buttons), as tall as its rows and centred on the screen, so that no part
-- of it stands empty.
local PANEL_WIDTH = 520
local PANEL_PADDING = 22
local PANEL_GAP = 14
local ROW_HEIGHTS = { title = 70, stars = 84, buttons = 96 }
local LINE_HEIGHT = 32
local BAND_WIDTH = 472
local BUTTON_SPACING = 130

-- Places rows ({ kind = "title" | "stars" | "lines" | "buttons", ... }) on a
-- panel. Returns the panel: its centre x, y and its size w, h; each row gets
-- its centre y and height h; the buttons row its buttons, also the panel's.
function panelLayout(rows)
	local h = 2 * PANEL_PADDING + PANEL_GAP * (#rows - 1)
	for _, row in ipairs(rows) do
		row.h = row.kind == "lines" and (#row.lines * LINE_HEIGHT + 16) or ROW_HEIGHTS[row.kind]
		h = h + row.h
	end
	local panel = { x = screenWidth / 2, y = screenHeight / 2, w = PANEL_WIDTH, h = h, rows = rows, buttons = {} }
	local y = panel.y - h / 2 + PANEL_PADDING
	for _, row in ipairs(rows) do
		row.y = y + row.h / 2
		y = y + row.h + PANEL_GAP
		if row.kind == "buttons" then
			local startX = panel.x - (#row.ids - 1) * BUTTON_SPACING / 2
			for i, entry in ipairs(row.ids) do
				panel.buttons[i] = makeButton(entry[1], entry[2], startX + (i - 1) * BUTTON_SPACING, row.y, ROW_HEIGHTS.buttons / 2)
			end
		end
	end
	return panel
end

function pausePanel()
	return panelLayout({
		{ kind = "title", text = "paused" },
		{ kind = "buttons", ids = { { "menu", "button_menu" }, { "retry", "button_retry" }, { "resume", "button_play" } } },
	})
end

-- The panel at the end of a level: the title, the stars of a won level, the
-- score (with the bonus and a new best when there are, and a line when the
-- progress could not be saved), the buttons.
function resultPanel()
	local rows = { { kind = "title", text = ended.won and "won" or "lost" } }
	if ended.won then
		rows[#rows + 1] = { kind = "stars" }
	end
	local lines = { word("score") .. " " .. string.format("%d", ended.score) }
	if ended.bonus and ended.bonus > 0 then
		lines[#lines + 1] = word("bonus") .. " " .. string.format("%d", ended.bonus)
	end
	if ended.best then
		lines[#lines + 1] = word("new_best")
	end
	if progressUnsaved() then
		lines[#lines + 1] = word("not_saved")
	end
	rows[#rows + 1] = { kind = "lines", lines = lines }
	local ids = { { "menu", "button_menu" }, { "retry", "button_retry" } }
	if ended.won and levelNumber < levelCount then
		ids[3] = { "next", "button_next" }
	end
	rows[#rows + 1] = { kind = "buttons", ids = ids }
	return panelLayout(rows)
end

function enterPause()
	gameState = "paused"
	aiming = false
	setPhysicsEnabled(false)
	print("game: paused\n")
end

function updatePause(dt)
	local id = tappedButton(pausePanel().buttons)
	if id == "resume" or backPressed() then
		gameState = "play"
		setPhysicsEnabled(true)
		print("game: resumed\n")
	elseif id == "retry" then
		startLevel(levelNumber)
	elseif id == "menu" then
		enterLevelSelect()
	end
end

function updateResult(dt)
	ended.time = ended.time + dt
	updateMenuParticlesNative(dt)
	local id = tappedButton(resultPanel().buttons)
	if id == "retry" then
		startLevel(levelNumber)
	elseif id == "next" then
		startLevel(levelNumber + 1)
	elseif id == "menu" or backPressed() then
		enterLevelSelect()
	end
end

-- The panel picture comes in three slices: its top and bottom drawn as they
-- are, its middle stretched between them and reaching under their edges, so
-- that no seam shows at any height.
local SLICE = 64
local SLICE_OVERLAP = 8

local function drawPanelPicture(left, top, w, h)
	if not (hasSprite("panel_top") and hasSprite("panel_middle") and hasSprite("panel_bottom")) then
		return false
	end
	res.drawSprite("panel_middle", left, top + SLICE - SLICE_OVERLAP, "TOP", "LEFT", w, h - 2 * SLICE + 2 * SLICE_OVERLAP)
	res.drawSprite("panel_top", left, top, "TOP", "LEFT", w, SLICE)
	res.drawSprite("panel_bottom", left, top + h - SLICE, "TOP", "LEFT", w, SLICE)
	return true
end

-- A dark band behind lines of the white font on the light panel.
local function textBand(y, h)
	drawRect(0.36, 0.22, 0.12, 0.85, screenWidth / 2 - BAND_WIDTH / 2, y - h / 2, screenWidth / 2 + BAND_WIDTH / 2, y + h / 2, false)
	resetRenderState()
end

-- The stars of a won level, popping in one after the other.
local function drawStars(cx, y)
	for k = 1, 3 do
		local appear = ended.time - 0.3 * k
		local full = k <= ended.stars and appear > 0
		local scale = 1
		if full and appear < 0.25 then
			scale = 1 + (0.25 - appear) * 2
		end
		if full and not ended["starSound" .. k] then
			ended["starSound" .. k] = true
			playSound("star", 0.8, TRACK_UI)
		end
		sprite(full and "star_full" or "star_empty", cx + (k - 2) * 80, y + 6 - (k == 2 and 12 or 0), scale)
	end
end

local function drawPanel(panel)
	resetRenderState()
	drawRect(0, 0, 0, 0.45, 0, 0, screenWidth, screenHeight, false)
	resetRenderState()
	local left, top = panel.x - panel.w / 2, panel.y - panel.h / 2
	if not drawPanelPicture(left, top, panel.w, panel.h) then
		drawRect(0.98, 0.93, 0.8, 1, left, top, left + panel.w, top + panel.h, false)
		resetRenderState()
	end
	for _, row in ipairs(panel.rows) do
		if row.kind == "title" then
			textBand(row.y, row.h)
			text("font_big", row.text, panel.x, row.y)
		elseif row.kind == "stars" then
			drawStars(panel.x, row.y)
		elseif row.kind == "lines" then
			textBand(row.y, row.h)
			local first = row.y - row.h / 2 + 8 + LINE_HEIGHT / 2
			for i, line in ipairs(row.lines) do
				text("font_small", line, panel.x, first + (i - 1) * LINE_HEIGHT, "VCENTER", "HCENTER", true)
			end
		end
	end
	drawButtons(panel.buttons)
	resetRenderState()
end

function drawPause()
	drawLevel()
	drawPanel(pausePanel())
end

function drawResult()
	drawLevel()
	drawPanel(resultPanel())
	drawMenuParticlesNative()
	resetRenderState()
end
