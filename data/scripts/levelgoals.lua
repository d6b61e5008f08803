-- Where a level is played from: the slingshot. Its "band" is the point the
-- projectile leaves from, relative to the slingshot's foot.
goals = {
	{ definition = "launcher", type = "launcher", sprite = "launcher_front", back = "launcher_back", band = { x = 0, y = -6.3 }, texture = "", theme = "" },
}
