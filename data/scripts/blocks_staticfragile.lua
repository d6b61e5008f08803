-- Fixed panes: they do not fall, but they break like glass.
staticfragile = {
	{ definition = "fixed_glass_plank", type = "box", material = "glass", sprite = "block_glass_plank", states = 3, static = true, w = 9.6, h = 1.2, texture = "", theme = "" },
	{ definition = "fixed_glass_beam", type = "box", material = "glass", sprite = "block_glass_beam", states = 3, static = true, w = 4.8, h = 1.2, texture = "", theme = "" },
}
