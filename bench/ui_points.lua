-- Where the sample's buttons are on a screen of a given size, worked out by
-- the sample's own layout functions (data/scripts/game), so the memory bench
-- taps what the scripts draw and test, wherever a re-layout puts it.
--
--   lua_float ui_points.lua SCRIPTS WIDTH HEIGHT
--
-- Prints one line per point, "name x y" in whole pixels: the main menu's
-- play button, the first level tile, the pause button of a level and the
-- pause panel's retry button. Reading the scripts runs only their
-- definitions; no native method is called.

local scripts, width, height = arg[1], tonumber(arg[2]), tonumber(arg[3])
if not scripts or not width or not height then
	io.stderr:write("usage: ui_points.lua SCRIPTS WIDTH HEIGHT\n")
	os.exit(2)
end

-- The game runs its scripts with the game table as their globals and the
-- standard libraries under _G; so does this.
local game = { _G = _G, scriptPath = scripts }
local function run(path)
	local chunk, problem = loadfile(path)
	if not chunk then
		error(problem, 0)
	end
	setfenv(chunk, game)
	chunk()
end
function game.loadLuaFile(path)
	run(path)
end
run(scripts .. "/gamelogic.lua")

game.screenWidth, game.screenHeight = width, height
game.settings = { sound = true, music = true, volume = 1 }

-- A layout kept local to its script, through a function that uses it.
local function upvalue(fn, name)
	for i = 1, math.huge do
		local n, v = debug.getupvalue(fn, i)
		if not n then
			error("no " .. name .. " beside the function", 0)
		end
		if n == name then
			return v
		end
	end
end

local function byId(buttons, id)
	for _, b in ipairs(buttons) do
		if b.id == id then
			return b
		end
	end
	error("no button " .. id, 0)
end

local function point(name, x, y)
	print(string.format("%s %d %d", name, math.floor(x + 0.5), math.floor(y + 0.5)))
end

local menuButtons = game.menuLayout()
local play = byId(menuButtons, "play")
point("play", play.x, play.y)

local _, tiles = upvalue(game.updateLevelSelect, "levelSelectLayout")()
point("level1", tiles[1].x, tiles[1].y)

local pause = byId(upvalue(game.updatePlay, "pauseLayout")(), "pause")
point("pause", pause.x, pause.y)

local retry = byId(game.pausePanel().buttons, "retry")
point("retry", retry.x, retry.y)
