-- The editor's palette: the definitions of each family, in the order shown.
wood = { "wood_square", "wood_plank", "wood_beam", "wood_ball" }
stone = { "stone_square", "stone_plank", "stone_beam", "stone_ball" }
glass = { "glass_square", "glass_plank", "glass_beam", "glass_ball", "fixed_glass_plank", "fixed_glass_beam" }
static = { "static_square", "static_plank" }
special = { "hazard_crate", "bonus_star", "target_small", "target_big", "launcher" }
scenery = { "tree", "bush", "cloud", "rock" }
