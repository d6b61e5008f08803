-- What the slingshot throws. "damageFactors" names a set of damagefactors.lua.
projectiles = {
	{ definition = "projectile_basic", type = "projectile", sprite = "projectile_basic", radius = 1.1, density = 6, damageFactors = "projectile_basic", texture = "", theme = "" },
	{ definition = "projectile_heavy", type = "projectile", sprite = "projectile_heavy", radius = 1.4, density = 9, damageFactors = "projectile_heavy", texture = "", theme = "" },
	{ definition = "projectile_bomb", type = "projectile", sprite = "projectile_bomb", radius = 1.2, density = 5, damageFactors = "projectile_bomb",
		explosion = { radius = 8.5, push = 28, damage = 95 }, texture = "", theme = "" },
}
