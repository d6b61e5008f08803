-- Scores a level needs for one, two and three stars, by level name.
level1 = { 10000, 18000, 26000 }
level2 = { 14000, 24000, 34000 }
level3 = { 20000, 32000, 44000 }
level4 = { 25000, 36000, 48000 }
