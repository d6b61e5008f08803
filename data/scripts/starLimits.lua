-- Scores a level needs for one, two and three stars, by level name.
level1 = {1000, 2500, 4000}
level2 = {1500, 3000, 5000}
