-- Flindor's game logic, run with the game object's table as its globals: the
-- native methods and tables are plain names here, the standard libraries are
-- reached through _G. The modules below are read into the same table.

local type, pairs = _G.type, _G.pairs

local MODULES = { "assets", "progress", "ui", "play" }
for _, module in _G.ipairs(MODULES) do
	loadLuaFile(scriptPath .. "/game/" .. module .. ".lua", "")
end

levelCount = 4

-- Called once after this script ran: the game's starting values.
function updateValues()
	gameState = "start"
	frameCount = 0
	menuTime = 0
	currentLanguage = nil
	repairProgress()
end

-- Called once at start-up, before the start-up assets.
function updateDailyActiveEvent()
	if type(bi_data) ~= "table" then
		bi_data = {}
	end
	if type(bi_data.launches) ~= "number" then
		bi_data.launches = 0
	end
	bi_data.launches = bi_data.launches + 1
end

-- Called once at start-up: sheets, fonts, texts and sounds. The first frame
-- clears to a deep blue until the menu draws its sky.
function createStartUpAssets()
	setBGColor(0x20, 0x60, 0xA0)
	loadAssets()
	setNotificationCallback("onNotification")
end

-- Every frame, after the physics step.
function update(dt, realDt)
	-- A save that ended the last call is known from here on.
	noteFailedSave()
	frameCount = frameCount + 1
	if _G.next(startedThisFrame) ~= nil then
		startedThisFrame = {}
	end
	menuTime = menuTime + dt
	readPointer()
	if gameState == "start" then
		-- The first frame: start-up has set its own language by now.
		useLanguage(settings.language)
		applyAudioSettings()
		enterMenu()
	elseif gameState == "menu" then
		updateMenu(dt)
	elseif gameState == "levels" then
		updateLevelSelect(dt)
	elseif gameState == "play" then
		updatePlay(dt)
	elseif gameState == "paused" then
		updatePause(dt)
	elseif gameState == "result" then
		updateResult(dt)
	end
	-- Last: a failing save ends this call (see makeSaves).
	makeSaves()
end

-- Every frame, after the screen was cleared to the background colour.
function draw()
	if gameState == "menu" or gameState == "start" then
		drawMenu()
	elseif gameState == "levels" then
		drawLevelSelect()
	elseif gameState == "play" then
		drawLevel()
	elseif gameState == "paused" then
		drawPause()
	elseif gameState == "result" then
		drawResult()
	end
end

-- The application went to the background or came back.
function gamePaused()
	if gameState == "play" then
		enterPause()
	end
	-- What is not saved yet is saved now (the settings are saved on the way
	-- out anyway).
	makeSaves()
end

function gameResumed()
	applyAudioSettings()
end

-- Objects of this game have no animations: nothing to choose.
function setAnimationByName(name, animation)
end

function selectObjectAnimation(name, speed, direction, dt)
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
	print("game: achievement " .. identifier .. "\n")
end

function setIndicatorPositions()
end

-- The store and its product page. The game sells nothing, but answers.
function inAppPurchasingBecameAvailable()
end

function onPurchaseFinished(item, status, failure)
end

function onOpeningTheStoreFailed()
end

function onStoreModalUIWillBeShown()
	if gameState == "play" then
		enterPause()
	end
end

function onStoreModalUIWasHidden()
end

-- A local notification arrived.
function onNotification(eventName)
end

-- The promotion and the maker's installed games: this game shows neither.
function openMainMenuAdPage(image, link, video, timestamp)
end

function setInstalledApps(names, ttl, answer)
end

function setInstalledAppsOffline(names)
end
