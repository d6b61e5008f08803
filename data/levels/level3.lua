-- Level 3, in the layout the level editor saves.
filename = "level3.lua"
theme = "meadow"
physicsToWorld = 20
castleCameraData = { left = -2, width = 58 }
projectileCameraData = { launcherX = 7 }
counts = { projectiles = { "projectile_basic", "projectile_heavy", "projectile_bomb", "projectile_basic" } }
themeSprites = {
	{ definition = "tree", x = 330, y = -120, scale = 1.0 },
	{ definition = "rock", x = 700, y = -35, scale = 1.0 },
	{ definition = "cloud", x = 300, y = -620, scale = 1.1 },
	{ definition = "cloud", x = 1100, y = -540, scale = 0.9 },
	{ definition = "tree", x = 520, y = -110, scale = 0.9 },
}
world = {
	pedestal1 = { name = "pedestal1", definition = "static_square", x = 30.0, y = -1.6, angle = 0 },
	pedestal2 = { name = "pedestal2", definition = "static_square", x = 30.0, y = -4.8, angle = 0 },
	crate1 = { name = "crate1", definition = "wood_square", x = 30.0, y = -8.0, angle = 0 },
	ball1 = { name = "ball1", definition = "wood_ball", x = 30.0, y = -11.0, angle = 0 },
	stone1 = { name = "stone1", definition = "stone_square", x = 35.4, y = -1.6, angle = 0 },
	stone2 = { name = "stone2", definition = "stone_square", x = 42.6, y = -1.6, angle = 0 },
	hazard1 = { name = "hazard1", definition = "hazard_crate", x = 39.0, y = -6.0, angle = 0 },
	slab1 = { name = "slab1", definition = "stone_plank", x = 39.0, y = -3.8, angle = 0 },
	target1 = { name = "target1", definition = "target_small", x = 39.0, y = -1.2, angle = 0 },
	glass1 = { name = "glass1", definition = "glass_square", x = 35.8, y = -6.0, angle = 0 },
	glass2 = { name = "glass2", definition = "glass_square", x = 42.2, y = -6.0, angle = 0 },
	plank1 = { name = "plank1", definition = "wood_plank", x = 39.0, y = -8.2, angle = 0 },
	target2 = { name = "target2", definition = "target_big", x = 39.0, y = -10.6, angle = 0 },
	pane1 = { name = "pane1", definition = "fixed_glass_plank", x = 50.0, y = -9.0, angle = 0 },
	target3 = { name = "target3", definition = "target_small", x = 49.0, y = -10.8, angle = 0 },
	star1 = { name = "star1", definition = "bonus_star", x = 52.0, y = -10.2, angle = 0 },
}
joints = {
	weld1 = { name = "weld1", type = 0, end1 = "slab1", end2 = "stone1", x1 = -3.6, y1 = 0.6, x2 = 0, y2 = -1.6 },
	weld2 = { name = "weld2", type = 0, end1 = "slab1", end2 = "stone2", x1 = 3.6, y1 = 0.6, x2 = 0, y2 = -1.6 },
	hinge1 = { name = "hinge1", type = 3, end1 = "pedestal2", end2 = "crate1", x1 = 1.6, y1 = -1.6, collideConnected = true, limit = true, lowerLimit = -1.6, upperLimit = 1.6 },
}
