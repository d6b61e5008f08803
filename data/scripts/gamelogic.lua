-- The sample game's logic, run with the game object's table as its globals:
-- the game's native methods and tables are plain names here, the standard
-- libraries are reached through _G. A later sample game replaces this
-- minimal start-up and frame.

local type = _G.type

-- Called once after this script ran: the game's starting values.
function updateValues()
	frameCount = 0
	playTime = 0
	paused = false
end

-- Called once at start-up, before the start-up assets.
function updateDailyActiveEvent()
	if type(bi_data.launches) ~= "number" then
		bi_data.launches = 0
	end
	bi_data.launches = bi_data.launches + 1
end

-- Called once at start-up: what the first frames draw with.
function createStartUpAssets()
	setBGColor(0x20, 0x60, 0xA0)
end

-- Every frame, before drawing.
function update(dt, realDt)
	frameCount = frameCount + 1
	playTime = playTime + dt
end

-- Every frame, after the screen was cleared to the background colour.
function draw()
end

function gamePaused()
	paused = true
end

function gameResumed()
	paused = false
end

-- Game Center: the player signed in or out; the screens finished loading.
function enableGameCenter()
	gameCenterReady = true
end

function disableGameCenter()
	gameCenterReady = false
end

function hideLoadingInitGameCenter()
end

function hideLoadingLeaderboards()
end

function hideLoadingAchievements()
end

function achievementRegisteredCallback(identifier)
end

function setIndicatorPositions()
end

-- The store's product page.
function onOpeningTheStoreFailed()
end

function onStoreModalUIWillBeShown()
	paused = true
end

function onStoreModalUIWasHidden()
	paused = false
end
