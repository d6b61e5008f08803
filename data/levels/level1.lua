-- Level 1, in the layout the level editor saves.
filename = "level1.lua"
theme = "meadow"
physicsToWorld = 20
castleCameraData = { left = -2, width = 50 }
projectileCameraData = { launcherX = 7 }
counts = { projectiles = { "projectile_basic", "projectile_basic", "projectile_basic" } }
themeSprites = {
	{ definition = "tree", x = 470, y = -120, scale = 1.0 },
	{ definition = "bush", x = 300, y = -40, scale = 1.0 },
	{ definition = "cloud", x = 400, y = -560, scale = 1.0 },
	{ definition = "cloud", x = 1500, y = -640, scale = 0.8 },
	{ definition = "rock", x = 880, y = -35, scale = 0.8 },
}
world = {
	wood1 = { name = "wood1", definition = "wood_square", x = 30.0, y = -1.6, angle = 0 },
	wood2 = { name = "wood2", definition = "wood_square", x = 38.0, y = -1.6, angle = 0 },
	plank1 = { name = "plank1", definition = "wood_plank", x = 34.0, y = -3.8, angle = 0 },
	target1 = { name = "target1", definition = "target_small", x = 34.0, y = -1.2, angle = 0 },
	glass1 = { name = "glass1", definition = "glass_square", x = 31.0, y = -6.0, angle = 0 },
	glass2 = { name = "glass2", definition = "glass_square", x = 37.0, y = -6.0, angle = 0 },
	beam1 = { name = "beam1", definition = "wood_beam", x = 34.0, y = -8.2, angle = 0 },
	target2 = { name = "target2", definition = "target_small", x = 34.0, y = -10.0, angle = 0 },
}
joints = {
}
