#ifndef PHYSICS_CONTACTSCRIPT_H
#define PHYSICS_CONTACTSCRIPT_H

#include <lua/LuaTable.h>
#include <string>

namespace physics
{

/**
 * The script functions that hear of collisions. They run inside the world
 * step: a script error they raise reaches the caller of the step once the
 * step is over.
 */
class ContactScript
{
public:
	/** "blockCollision"(a, b, impact, damaged, false). */
	virtual void blockCollision(const std::string& a, const std::string& b, float impact, bool damaged) = 0;

	/** "projectileCollision"(projectile, other, impact, score value). */
	virtual void projectileCollision(const std::string& projectile, const std::string& other, float impact, float scoreValue) = 0;

protected:
	~ContactScript() {}
};

/** Calls the two functions of a script table (the game table). */
class TableContactScript : public ContactScript
{
public:
	explicit TableContactScript(const lua::LuaTable& table) :
		m_table(table)
	{}

	/** @exception lua::LuaException for a script error or a field that holds no function. */
	void blockCollision(const std::string& a, const std::string& b, float impact, bool damaged) override;
	void projectileCollision(const std::string& projectile, const std::string& other, float impact, float scoreValue) override;

private:
	lua::LuaTable m_table;
};

} // physics

#endif // PHYSICS_CONTACTSCRIPT_H
