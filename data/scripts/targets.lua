-- The creatures a level is won by: every one must go.
targets = {
	{ definition = "target_small", type = "circle", material = "target", sprite = "target_small", states = 2, radius = 1.2, target = true, score = 5000, texture = "", theme = "" },
	{ definition = "target_big", type = "circle", material = "target", sprite = "target_big", states = 2, radius = 1.8, target = true, score = 8000, strength = 22, defence = 2, texture = "", theme = "" },
}
