-- Immovable rock and metal: nothing breaks them.
static = {
	{ definition = "static_square", type = "box", material = "static", sprite = "block_static_square", static = true, w = 3.2, h = 3.2, texture = "", theme = "" },
	{ definition = "static_plank", type = "box", material = "static", sprite = "block_static_plank", static = true, w = 9.6, h = 1.2, texture = "", theme = "" },
}
