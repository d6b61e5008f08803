-- Materials by name: the physical values of a block, its health ("strength"),
-- the smallest hit that hurts it ("defence"), the native material kind that
-- chooses its rolling sound ("kind"), and its sounds and debris.
wood = { density = 1.0, friction = 0.7, restitution = 0.15, strength = 34, defence = 3,
	kind = "wood", impact = "impact_wood", breaks = "break_wood", particle = "wood" }
stone = { density = 2.4, friction = 0.9, restitution = 0.05, strength = 95, defence = 5,
	kind = "rock", impact = "impact_stone", breaks = "break_stone", particle = "stone" }
glass = { density = 1.4, friction = 0.35, restitution = 0.1, strength = 12, defence = 2.5,
	kind = "light", impact = "impact_glass", breaks = "break_glass", particle = "glass" }
static = { density = 0, friction = 0.9, restitution = 0.05, defence = 5000,
	kind = "immovable", impact = "impact_stone" }
hazard = { density = 0.8, friction = 0.6, restitution = 0.1, strength = 6, defence = 2,
	kind = "wood", impact = "impact_wood", breaks = "explosion", particle = "wood" }
target = { density = 0.9, friction = 0.7, restitution = 0.25, strength = 9, defence = 1.2,
	kind = "none", impact = "target_hit", breaks = "target_destroyed", particle = "star" }
bonus = { density = 0.3, friction = 0.5, restitution = 0.3, strength = 1, defence = 0.2,
	kind = "none", impact = "star", breaks = "star", particle = "star" }
projectile = { density = 6, friction = 0.6, restitution = 0.2, kind = "none", impact = "impact_stone" }
