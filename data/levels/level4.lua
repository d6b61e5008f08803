-- Level 4, in the layout the level editor saves.
filename = "level4.lua"
theme = "meadow"
physicsToWorld = 20
castleCameraData = { left = -2, width = 60 }
projectileCameraData = { launcherX = 7 }
counts = { projectiles = { "projectile_heavy", "projectile_basic", "projectile_bomb" } }
themeSprites = {
	{ definition = "tree", x = 380, y = -120, scale = 1.0 },
	{ definition = "bush", x = 260, y = -40, scale = 0.9 },
	{ definition = "cloud", x = 500, y = -600, scale = 1.0 },
	{ definition = "cloud", x = 1200, y = -660, scale = 0.8 },
}
world = {
	wood1 = { name = "wood1", definition = "wood_square", x = 27.0, y = -1.6, angle = 0 },
	wood2 = { name = "wood2", definition = "wood_square", x = 35.0, y = -1.6, angle = 0 },
	target1 = { name = "target1", definition = "target_small", x = 31.0, y = -1.2, angle = 0 },
	plank1 = { name = "plank1", definition = "wood_plank", x = 31.0, y = -3.8, angle = 0 },
	glass1 = { name = "glass1", definition = "glass_square", x = 27.6, y = -6.0, angle = 0 },
	glass2 = { name = "glass2", definition = "glass_square", x = 34.4, y = -6.0, angle = 0 },
	target2 = { name = "target2", definition = "target_small", x = 31.0, y = -5.6, angle = 0 },
	plank2 = { name = "plank2", definition = "wood_plank", x = 31.0, y = -8.2, angle = 0 },
	stone1 = { name = "stone1", definition = "stone_square", x = 27.8, y = -10.4, angle = 0 },
	stone2 = { name = "stone2", definition = "stone_square", x = 34.2, y = -10.4, angle = 0 },
	target3 = { name = "target3", definition = "target_small", x = 31.0, y = -10.0, angle = 0 },
	roof = { name = "roof", definition = "stone_plank", x = 31.0, y = -12.6, angle = 0 },
	rock1 = { name = "rock1", definition = "static_square", x = 46.0, y = -1.6, angle = 0 },
	rock2 = { name = "rock2", definition = "static_square", x = 46.0, y = -4.8, angle = 0 },
	rock3 = { name = "rock3", definition = "static_square", x = 46.0, y = -8.0, angle = 0 },
	ledge = { name = "ledge", definition = "static_plank", x = 46.0, y = -10.2, angle = 0 },
	crate1 = { name = "crate1", definition = "hazard_crate", x = 43.0, y = -12.4, angle = 0 },
	target4 = { name = "target4", definition = "target_big", x = 47.0, y = -12.6, angle = 0 },
	ball1 = { name = "ball1", definition = "stone_ball", x = 50.0, y = -12.2, angle = 0 },
	star1 = { name = "star1", definition = "bonus_star", x = 31.0, y = -13.8, angle = 0 },
}
joints = {
}
