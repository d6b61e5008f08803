#include "GameCenter.h"

GameCenter::GameCenter(Flindor* app, GameLua* game, gr::Context* context) :
	m_app(app),
	m_game(game),
	m_context(context)
{
}

GameCenter::~GameCenter()
{
}

bool GameCenter::isGameCenterAvailable()
{
	return false;
}

// Without a service no local player ever signs in, so sign-in requests
// complete nothing and every player operation below has nothing to do.

void GameCenter::firstInit()
{
}

void GameCenter::init()
{
}

void GameCenter::enableGameCenter()
{
}

void GameCenter::loadLeaderboardCategories()
{
}

void GameCenter::loadAchievements()
{
}

void GameCenter::loadAchievementMetaData()
{
}

void GameCenter::postHighscore(std::string, double)
{
}

void GameCenter::unlockAchievement(std::string, float)
{
}

void GameCenter::getLeaderboardScoresForRange(std::string, int, int)
{
}

void GameCenter::showLeaderboards()
{
}

void GameCenter::showAchievement()
{
}

void GameCenter::setOrientation(gr::Context::OrientationType)
{
}
