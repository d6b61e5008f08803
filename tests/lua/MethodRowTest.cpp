// Rows of native methods bound to the members of parts: typed and raw
// members, const members, and the rows of a part that is not given.

#include "LuaTestSupport.h"

#include <lua/LuaObject.h>
#include <lua/MethodRow.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

class Counter
{
public:
	void add(float amount) { m_total += amount; }
	float total() const { return m_total; }

	/** Pushes the number of arguments it was given. */
	int count(lua::LuaState* state)
	{
		// top() counts the arguments the script passed, so count(1, 2, 3) pushes 3, and returning
		// 1 gives the script one result.
		const int n = state->top();
		state->pushNumber(float(n));
		return 1;
	}

private:
	float m_total = 0;
};

class Greeter
{
public:
	std::string greet(const std::string& name) { return "hello " + name; }
};

struct Parts
{
	Counter* counter = nullptr;
	Greeter* greeter = nullptr;
};

// Each row names a script function and binds a member of Parts to a method: add and greet take
// typed arguments, total is const, and count takes the raw LuaState.
const lua::MethodRow<Parts> ROWS[] = {
	{"add", lua::bindMember<&Parts::counter, &Counter::add>},
	{"total", lua::bindMember<&Parts::counter, &Counter::total>},
	{"count", lua::bindMember<&Parts::counter, &Counter::count>},
	{"greet", lua::bindMember<&Parts::greeter, &Greeter::greet>},
};

class MethodRowTest : public testing::Test
{
protected:
	void run(lua::LuaObject& table, const std::string& code) { luatest::run(*state, code, "test.lua", &table); }

	lang::Ptr<lua::LuaState> state = new lua::LuaState();
};

TEST_F(MethodRowTest, EachRowReachesItsPartsMemberTypedRawOrConst)
{
	lua::LuaObject table(state.get());
	Counter counter;
	Greeter greeter;
	Parts parts;
	parts.counter = &counter;
	parts.greeter = &greeter;
	// registerRows returns how many rows it registered; both part pointers are set here, so all 4
	// rows are registered.
	EXPECT_EQ(4, lua::registerRows(table, ROWS, 4, parts));

	run(table, "add(2) add(3.5)\n"
			   "_G.assert(total() == 5.5)\n"
			   "_G.assert(count(1, 2, 3) == 3)\n"
			   "_G.assert(greet('rows') == 'hello rows')");
	EXPECT_EQ(5.5f, counter.total());
	// Passing a string where add takes a float makes the call raise, which luaError turns into a
	// nonempty message.
	const std::string error = luatest::luaError([&] { run(table, "add('many')"); });
	EXPECT_FALSE(error.empty()) << "a typed row checks its arguments";
}

TEST_F(MethodRowTest, TheRowsOfAPartNotGivenAreLeftOut)
{
	lua::LuaObject table(state.get());
	Greeter greeter;
	Parts parts;
	parts.greeter = &greeter;
	// With counter null, the three rows bound to Parts::counter are skipped and only greet is
	// registered; a Parts with no pointers set registers none.
	EXPECT_EQ(1, lua::registerRows(table, ROWS, 4, parts));
	for (const char* name : {"add", "total", "count"})
		EXPECT_TRUE(table.isNil(name)) << name;
	EXPECT_FALSE(table.isNil("greet"));
	EXPECT_EQ(0, lua::registerRows(table, ROWS, 4, Parts()));
}

} // namespace
