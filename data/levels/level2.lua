-- Level 2, in the layout the level editor saves.
filename = "level2.lua"
theme = "meadow"
physicsToWorld = 20
castleCameraData = { left = -2, width = 54 }
projectileCameraData = { launcherX = 7 }
counts = { projectiles = { "projectile_basic", "projectile_basic", "projectile_heavy" } }
themeSprites = {
	{ definition = "tree", x = 330, y = -120, scale = 0.9 },
	{ definition = "tree", x = 440, y = -130, scale = 1.1 },
	{ definition = "cloud", x = 600, y = -600, scale = 1.0 },
	{ definition = "bush", x = 760, y = -40, scale = 0.8 },
}
world = {
	stone1 = { name = "stone1", definition = "stone_square", x = 28.6, y = -1.6, angle = 0 },
	stone2 = { name = "stone2", definition = "stone_square", x = 34.6, y = -1.6, angle = 0 },
	plank1 = { name = "plank1", definition = "wood_plank", x = 31.6, y = -3.8, angle = 0 },
	target1 = { name = "target1", definition = "target_small", x = 31.6, y = -1.2, angle = 0 },
	glass1 = { name = "glass1", definition = "glass_square", x = 28.8, y = -6.0, angle = 0 },
	glass2 = { name = "glass2", definition = "glass_square", x = 34.4, y = -6.0, angle = 0 },
	plank2 = { name = "plank2", definition = "wood_plank", x = 31.6, y = -8.2, angle = 0 },
	target2 = { name = "target2", definition = "target_big", x = 31.6, y = -10.6, angle = 0 },
	rock1 = { name = "rock1", definition = "static_square", x = 44.0, y = -1.6, angle = 0 },
	rock2 = { name = "rock2", definition = "static_square", x = 44.0, y = -4.8, angle = 0 },
	shelf = { name = "shelf", definition = "static_plank", x = 44.0, y = -7.0, angle = 0 },
	wood1 = { name = "wood1", definition = "wood_square", x = 41.0, y = -9.2, angle = 0 },
	wood2 = { name = "wood2", definition = "wood_square", x = 47.0, y = -9.2, angle = 0 },
	beam1 = { name = "beam1", definition = "wood_beam", x = 44.0, y = -11.4, angle = 0 },
	target3 = { name = "target3", definition = "target_small", x = 44.0, y = -8.8, angle = 0 },
	glass3 = { name = "glass3", definition = "glass_beam", x = 44.0, y = -12.6, angle = 0 },
}
joints = {
}
