-- Scenery placed as theme sprites of a layer: no body, no collisions.
-- "layer" counts the theme's background layers from 0.
decorations = {
	{ definition = "tree", type = "decoration", sprite = "theme_tree", layer = 0, texture = "", theme = "meadow" },
	{ definition = "bush", type = "decoration", sprite = "theme_bush", layer = 0, texture = "", theme = "meadow" },
	{ definition = "cloud", type = "decoration", sprite = "theme_cloud", layer = 0, texture = "", theme = "meadow" },
	{ definition = "rock", type = "decoration", sprite = "theme_rock", layer = 0, texture = "", theme = "meadow" },
}
