-- Balls that roll: each material's rolling loop sounds while one turns.
balls = {
	{ definition = "wood_ball", type = "circle", material = "wood", sprite = "block_wood_ball", states = 3, radius = 1.4, texture = "", theme = "" },
	{ definition = "stone_ball", type = "circle", material = "stone", sprite = "block_stone_ball", states = 3, radius = 1.4, texture = "", theme = "" },
	{ definition = "glass_ball", type = "circle", material = "glass", sprite = "block_glass_ball", states = 3, radius = 1.4, texture = "", theme = "" },
}
