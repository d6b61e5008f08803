-- Explosive crates: they blow up when broken and push and hurt what is near.
hazard = {
	{ definition = "hazard_crate", type = "box", material = "hazard", sprite = "block_hazard_crate", states = 2, w = 3.2, h = 3.2,
		explosion = { radius = 7.5, push = 22, damage = 60 }, texture = "", theme = "" },
}
