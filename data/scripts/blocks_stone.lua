-- Stone blocks. Sizes in physics units (20 pixels each); "sprite" names the
-- intact picture, "states" how many damage pictures follow it (_0, _1, _2).
stone = {
	{ definition = "stone_square", type = "box", material = "stone", sprite = "block_stone_square", states = 3, w = 3.2, h = 3.2, texture = "", theme = "" },
	{ definition = "stone_plank", type = "box", material = "stone", sprite = "block_stone_plank", states = 3, w = 9.6, h = 1.2, texture = "", theme = "" },
	{ definition = "stone_beam", type = "box", material = "stone", sprite = "block_stone_beam", states = 3, w = 4.8, h = 1.2, texture = "", theme = "" },
}
