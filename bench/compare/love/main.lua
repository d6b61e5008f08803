-- LÖVE's side of the comparison (bench/compare/run.py): the scenes of
-- compare_scenes (Scenes.cpp), with the same geometry, materials, step and
-- iterations. `love <this folder> SCENE`; results are printed as "key value"
-- lines, then LÖVE quits. LÖVE 11.4 simulates with its own Box2D 2.3.
--
-- Physics figures are CPU time of the process (os.clock), sprite figures wall
-- time (love.timer.getTime).

local STEP = 0.033333335
local VELOCITY_ITERATIONS = 10
local POSITION_ITERATIONS = 10
local PYRAMID_STEPS = 150
local CIRCLE_STEPS = 90
local SPRITES = 10000
local SPRITE_FRAMES = 40
local WARM_UP_FRAMES = 5
local SCREEN = 512

local function result(key, value)
	print(string.format("%s %.6g", key, value))
	io.stdout:flush()
end

local function newWorld()
	love.physics.setMeter(1)
	return love.physics.newWorld(0, 20, true)
end

local function walls(world, list)
	for _, w in ipairs(list) do
		local body = love.physics.newBody(world, w[1], w[2], "static")
		local fixture = love.physics.newFixture(body, love.physics.newRectangleShape(2 * w[3], 2 * w[4]), 0)
		fixture:setFriction(0.6)
	end
end

local function dynamic(world, x, y, shape, friction, restitution)
	local body = love.physics.newBody(world, x, y, "dynamic")
	body:setAngularDamping(1)
	local fixture = love.physics.newFixture(body, shape, 1)
	fixture:setFriction(friction)
	fixture:setRestitution(restitution)
	return body
end

local function pyramidBoxes(boxes, pyramids)
	local centres = {}
	local perPyramid = math.floor(boxes / pyramids)
	for p = 0, pyramids - 1 do
		local left = p * 60
		local made, row = 0, 0
		while made < perPyramid do
			local width = 32 - row
			local i = 0
			while i < width and made < perPyramid do
				centres[#centres + 1] = {left + (i + 0.5 * row) * 1.25, -0.6 - row * 1.2}
				i = i + 1
				made = made + 1
			end
			row = row + 1
		end
	end
	return centres
end

local function pyramids(boxes, count, publish, key)
	local world = newWorld()
	walls(world, {{100, 0.5, 150, 0.5}})
	local shape = love.physics.newRectangleShape(1, 1)
	local bodies, tables = {}, {}
	for i, c in ipairs(pyramidBoxes(boxes, count)) do
		bodies[i] = dynamic(world, c[1], c[2], shape, 0.6, 0)
		tables[i] = {}
	end
	local n = #bodies
	local start = os.clock()
	for _ = 1, PYRAMID_STEPS do
		world:update(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS)
		if publish then
			for i = 1, n do
				local body, t = bodies[i], tables[i]
				local x, y = body:getPosition()
				t.x = x
				t.y = y
				t.angle = body:getAngle()
			end
		end
	end
	result(key, (os.clock() - start) * 1000 / PYRAMID_STEPS)
	result("bodies", n)
	world:destroy()
end

local function circleRun(report)
	local world = newWorld()
	walls(world, {{20, 0.5, 21, 0.5}, {-0.5, -35, 0.5, 35}, {40.5, -35, 0.5, 35}})
	local shape = love.physics.newCircleShape(0.5)
	for row = 0, 49 do
		for i = 0, 39 do
			dynamic(world, 1 + i * 0.95 + (row % 2) * 0.3, -1 - row * 1.1, shape, 0.3, 0.5)
		end
	end
	local callbacks = 0
	if report then
		world:setCallbacks(function(a, b, contact) callbacks = callbacks + 1 end)
	end
	local start = os.clock()
	for _ = 1, CIRCLE_STEPS do
		world:update(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS)
	end
	local ms = (os.clock() - start) * 1000 / CIRCLE_STEPS
	world:destroy()
	return ms, callbacks
end

-- LÖVE's callbacks cannot be timed from inside: their cost is the difference
-- between the bin with and without a callback (the lower of two runs each).
local function circles()
	local quiet1 = circleRun(false)
	local loud1, callbacks = circleRun(true)
	local quiet2 = circleRun(false)
	local loud2 = circleRun(true)
	local quiet, loud = math.min(quiet1, quiet2), math.min(loud1, loud2)
	result("ms_per_step_quiet", quiet)
	result("ms_per_step", loud)
	result("callbacks", callbacks)
	result("us_per_callback", callbacks > 0 and (loud - quiet) * 1000 * CIRCLE_STEPS / callbacks or 0)
	result("bodies", 2000)
end

-- Sprites: one atlas of 256 x 320, 4 x 4 cells in its top 64 rows, 32 x 32 cells below.
local sprites

local function startSprites(size)
	local data = love.image.newImageData(256, 320)
	data:mapPixel(function(x, y)
		local i = y * 256 + x
		return (i * 7 % 256) / 255, (i * 13 % 256) / 255, (i * 29 % 256) / 255, 1
	end)
	local atlas = love.graphics.newImage(data)
	local quads = {}
	if size == 4 then
		for cell = 0, 255 do
			quads[cell + 1] = love.graphics.newQuad((cell % 16) * 4, math.floor(cell / 16) * 4, 4, 4, 256, 320)
		end
	else
		for cell = 0, 63 do
			quads[cell + 1] = love.graphics.newQuad((cell % 8) * 32, 64 + math.floor(cell / 8) * 32, 32, 32, 256, 320)
		end
	end
	sprites = {
		size = size,
		atlas = atlas,
		quads = quads,
		canvas = love.graphics.newCanvas(SCREEN, SCREEN),
		frame = 0,
		scriptMs = {},
		frameMs = {},
		drawCalls = 0,
	}
end

local function median(values)
	table.sort(values)
	return values[math.floor(#values / 2) + 1] or 0
end

local function spriteFrame()
	local s = sprites
	local getTime = love.timer.getTime
	local start = getTime()
	love.graphics.setCanvas(s.canvas)
	love.graphics.clear(0, 0, 0, 1)
	local scriptStart = getTime()
	local draw, atlas, quads = love.graphics.draw, s.atlas, s.quads
	local cells, limit = #quads, SCREEN - s.size
	for i = 0, SPRITES - 1 do
		draw(atlas, quads[i % cells + 1], (i * 7) % limit, (i * 13) % limit)
	end
	local scriptEnd = getTime()
	love.graphics.setCanvas()
	s.canvas:newImageData(1, 1, 0, 0, 1, 1)
	local frameEnd = getTime()
	s.frame = s.frame + 1
	if s.frame > WARM_UP_FRAMES then
		s.scriptMs[#s.scriptMs + 1] = (scriptEnd - scriptStart) * 1000
		s.frameMs[#s.frameMs + 1] = (frameEnd - start) * 1000
	end
	s.drawCalls = love.graphics.getStats().drawcalls
	if s.frame >= WARM_UP_FRAMES + SPRITE_FRAMES then
		result("script_ms", median(s.scriptMs))
		result("frame_ms", median(s.frameMs))
		result("draw_calls", s.drawCalls)
		love.event.quit()
	end
end

function love.load(args)
	local scene = args[1]
	if scene == "pyramids500" or scene == "pyramids2000" then
		local boxes = scene == "pyramids500" and 500 or 2000
		pyramids(boxes, boxes / 500, false, "physics_ms_per_step")
		pyramids(boxes, boxes / 500, true, "publish_ms_per_step")
		love.event.quit()
	elseif scene == "circles" then
		circles()
		love.event.quit()
	elseif scene == "circles-quiet" or scene == "circles-loud" then
		-- One run of the bin, for counting instructions from outside (valgrind).
		local ms, callbacks = circleRun(scene == "circles-loud")
		result("ms_per_step", ms)
		result("callbacks", callbacks)
		love.event.quit()
	elseif scene == "sprites4" or scene == "sprites32" then
		startSprites(scene == "sprites4" and 4 or 32)
	else
		io.stderr:write("unknown scene " .. tostring(scene) .. "\n")
		love.event.quit(2)
	end
end

function love.draw()
	if sprites then
		spriteFrame()
	end
end
