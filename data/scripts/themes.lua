-- Themes by name; "sky" is the picture stretched over the screen behind
-- everything. Layers: { name, sprite, parallax, scale, speed }; the
-- background layers are drawn behind the level, the foreground layers over
-- the ground line.
meadow = {
	sky = "bg_sky",
	skyColor = { r = 58, g = 128, b = 214 },
	groundColor = { r = 96, g = 66, b = 40 },
	staticColor = { r = 120, g = 120, b = 130 },
	bgLayers = {
		{ "hills", "bg_hills", 0.4, 1.5, 0 },
	},
	fgLayers = {
		{ "grass", "fg_grass", 1.0, 1.0, 0 },
	},
}
