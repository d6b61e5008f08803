-- Damage-factor sets by name. "damageMultiplier": how hard an object of this
-- set hits a block of the named material; "velocityMultiplier": how much of
-- its speed a projectile keeps after it broke such a block. Absent: 1.0.
projectile_basic = {
	damageMultiplier = { wood = 1.0, glass = 1.6, stone = 0.45, target = 1.2, hazard = 1.2, bonus = 1 },
	velocityMultiplier = { wood = 0.8, glass = 0.95, stone = 0.5, target = 0.9 },
}
projectile_heavy = {
	damageMultiplier = { wood = 1.2, glass = 1.8, stone = 1.1, target = 1.2, hazard = 1.2, bonus = 1 },
	velocityMultiplier = { wood = 0.95, glass = 1.0, stone = 0.8, target = 1.0 },
}
projectile_bomb = {
	damageMultiplier = { wood = 0.8, glass = 1.2, stone = 0.4, target = 1.0, hazard = 2 },
	velocityMultiplier = { wood = 0.5, glass = 0.8, stone = 0.3 },
}
wood = { damageMultiplier = { wood = 1.0, glass = 1.4, stone = 0.5, target = 1.3, hazard = 1 } }
stone = { damageMultiplier = { wood = 1.5, glass = 2.0, stone = 1.0, target = 1.6, hazard = 1.5 } }
glass = { damageMultiplier = { wood = 0.6, glass = 1.0, stone = 0.3, target = 1.0, hazard = 0.8 } }
static = { damageMultiplier = { wood = 1.0, glass = 1.2, stone = 1.0, target = 1.0, hazard = 1 } }
target = { damageMultiplier = { wood = 0.5, glass = 0.8, stone = 0.3, target = 0.5 } }
hazard = { damageMultiplier = { wood = 1.0, glass = 1.2, stone = 0.6, target = 1.2 } }
