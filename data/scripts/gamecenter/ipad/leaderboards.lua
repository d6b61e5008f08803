-- Leaderboard categories: the key the scripts use and the board's identifier.
total = "flindor.total"
