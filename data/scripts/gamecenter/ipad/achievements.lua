-- Achievement identifiers; read straight into the game table.
achievements = {
	firstLevel = "flindor.firstlevel",
}
