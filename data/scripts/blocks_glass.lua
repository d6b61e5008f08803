-- Glass blocks. Sizes in physics units (20 pixels each); "sprite" names the
-- intact picture, "states" how many damage pictures follow it (_0, _1, _2).
glass = {
	{ definition = "glass_square", type = "box", material = "glass", sprite = "block_glass_square", states = 3, w = 3.2, h = 3.2, texture = "", theme = "" },
	{ definition = "glass_plank", type = "box", material = "glass", sprite = "block_glass_plank", states = 3, w = 9.6, h = 1.2, texture = "", theme = "" },
	{ definition = "glass_beam", type = "box", material = "glass", sprite = "block_glass_beam", states = 3, w = 4.8, h = 1.2, texture = "", theme = "" },
}
