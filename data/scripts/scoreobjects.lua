-- Bonus stars: light things that give points when anything breaks them.
bonus = {
	{ definition = "bonus_star", type = "circle", material = "bonus", sprite = "particle_star", radius = 0.6, score = 2000, texture = "", theme = "" },
}
