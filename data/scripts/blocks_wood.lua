-- Wood blocks. Sizes in physics units (20 pixels each); "sprite" names the
-- intact picture, "states" how many damage pictures follow it (_0, _1, _2).
wood = {
	{ definition = "wood_square", type = "box", material = "wood", sprite = "block_wood_square", states = 3, w = 3.2, h = 3.2, texture = "", theme = "" },
	{ definition = "wood_plank", type = "box", material = "wood", sprite = "block_wood_plank", states = 3, w = 9.6, h = 1.2, texture = "", theme = "" },
	{ definition = "wood_beam", type = "box", material = "wood", sprite = "block_wood_beam", states = 3, w = 4.8, h = 1.2, texture = "", theme = "" },
}
