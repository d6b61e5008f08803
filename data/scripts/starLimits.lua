-- Scores a level needs for one, two and three stars, by level name.
level1 = { 8000, 14000, 19000 }
level2 = { 14000, 22000, 30000 }
level3 = { 20000, 30000, 40000 }
