/*
 * Tests intrusive reference counting with lang::Ptr over lang::Object: the count lives in the
 * object and is read with references(), Ptr copies, conversions and assignments adjust it, and the
 * last release deletes the object through its virtual destructor. Tracked bumps a counter the test
 * owns when destroyed, so each test sees exactly when deletion happened. Further cases cover
 * self-assignment, null comparisons, counting under threads, a member of incomplete type and
 * stopping on a null dereference.
 */
#include <lang/Ptr.h>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

using lang::Object;
using lang::Ptr;

namespace
{

struct Base : public Object
{
	// Checked after assignments to show the object is still intact.
	int value = 7;
};

/** Records its destruction, so a test can tell the most-derived destructor ran. */
struct Tracked : public Base
{
	explicit Tracked(int* destroyed) :
		m_destroyed(destroyed)
	{}
	~Tracked() override { ++*m_destroyed; }
	// Points at a counter in the test, which must outlive the object.
	int* m_destroyed;
};

// Declared here, defined at the end of the file: a Ptr member of an incomplete type.
struct LaterDefined;
struct HoldsIncomplete
{
	// Defined at the end of the file, where LaterDefined is complete, so the code that builds and
	// destroys the Ptr member is compiled only there.
	HoldsIncomplete();
	~HoldsIncomplete();
	Ptr<LaterDefined> p;
};

} // namespace

TEST(Object, CopyStartsUnreferenced)
{
	int destroyed = 0;
	Ptr<Tracked> a = new Tracked(&destroyed);
	Ptr<Tracked> b = a;
	Ptr<Base> c = a;
	ASSERT_EQ(3, a->references());

	// A copied object starts with no holders of its own; this stack copy is destroyed normally at
	// scope end.
	Tracked copy(*a);
	EXPECT_EQ(0, copy.references());

	// Assignment between objects leaves both counts alone.
	copy = *a;
	EXPECT_EQ(0, copy.references());
	EXPECT_EQ(3, a->references());
}

TEST(Object, ReleaseOfUnheldObjectOnlyDecrements)
{
	// An object that no Ptr ever held (owned directly, like a member or a plain new).
	int destroyed = 0;
	Tracked* owned = new Tracked(&destroyed);
	owned->release();
	// The count goes below zero without deleting, so the test deletes the object itself.
	EXPECT_EQ(-1, owned->references());
	EXPECT_EQ(0, destroyed);
	delete owned;
	EXPECT_EQ(1, destroyed);
}

TEST(Ptr, AssigningTheHeldObjectKeepsItAlive)
{
	enum How
	{
		SELF_PTR,
		SAME_RAW,
		OTHER_PTR_SAME_OBJECT,
		MOVE_SELF
	};
	for (How how : {SELF_PTR, SAME_RAW, OTHER_PTR_SAME_OBJECT, MOVE_SELF})
	{
		SCOPED_TRACE(how);
		int destroyed = 0;
		{
			Ptr<Tracked> p = new Tracked(&destroyed);
			Ptr<Tracked> other = p;
			// With only one holder, any form that released before taking its new reference would
			// drop the count to 0 and delete the object.
			other = nullptr; // back to one reference: only p holds it
			ASSERT_EQ(1, p->references());
			// alias is a reference to p, so the self and move cases assign p to itself.
			Ptr<Tracked>& alias = p;
			switch (how)
			{
			case SELF_PTR: p = alias; break;
			case SAME_RAW: p = p.get(); break;
			case OTHER_PTR_SAME_OBJECT:
			{
				Ptr<Tracked> q = p;
				p = q;
				q = nullptr;
				break;
			}
			case MOVE_SELF: p = std::move(alias); break;
			}
			EXPECT_EQ(0, destroyed);
			ASSERT_TRUE(p);
			EXPECT_EQ(1, p->references());
			EXPECT_EQ(7, p->value);
		}
		EXPECT_EQ(1, destroyed);
	}
}

TEST(Ptr, LastReleaseRunsMostDerivedDestructor)
{
	enum How
	{
		ASSIGN_NULL,
		ASSIGN_OTHER,
		SCOPE_END,
		ERASE_FROM_VECTOR
	};
	for (How how : {ASSIGN_NULL, ASSIGN_OTHER, SCOPE_END, ERASE_FROM_VECTOR})
	{
		SCOPED_TRACE(how);
		int destroyed = 0;
		int otherDestroyed = 0;
		{
			// Held only through base-class pointers.
			Ptr<Object> p = Ptr<Base>(Ptr<Tracked>(new Tracked(&destroyed)));
			std::vector<Ptr<Object>> v;
			switch (how)
			{
			case ASSIGN_NULL: p = nullptr; break;
			case ASSIGN_OTHER: p = new Tracked(&otherDestroyed); break;
			case SCOPE_END: break;
			case ERASE_FROM_VECTOR:
				v.push_back(p);
				// The vector's copy keeps the object alive after p lets go; the erase drops the
				// last reference.
				p = nullptr;
				EXPECT_EQ(0, destroyed);
				v.erase(v.begin());
				break;
			}
			if (how != SCOPE_END)
			{
				EXPECT_EQ(1, destroyed);
			}
		}
		EXPECT_EQ(1, destroyed);
		EXPECT_EQ(how == ASSIGN_OTHER ? 1 : 0, otherDestroyed);
	}
}

TEST(Ptr, CountFollowsHolders)
{
	int destroyed = 0;
	Tracked* raw = new Tracked(&destroyed);
	EXPECT_EQ(0, raw->references());
	Ptr<Tracked> a(raw);
	EXPECT_EQ(1, raw->references());
	{
		Ptr<Tracked> b(a);
		Ptr<Base> c;
		c = a;
		EXPECT_EQ(3, raw->references());
		// Moving from b hands its reference to d without changing the count.
		Ptr<Tracked> d(std::move(b));
		EXPECT_FALSE(b);
		EXPECT_EQ(3, raw->references());
	}
	EXPECT_EQ(1, raw->references());
	EXPECT_EQ(0, destroyed);
}

TEST(Ptr, ComparisonsWithNullRawAndOtherPointers)
{
	int destroyed = 0;
	Ptr<Tracked> empty;
	Ptr<Tracked> p = new Tracked(&destroyed);
	Ptr<Base> asBase = p;
	Tracked* raw = p.get();

	EXPECT_TRUE(empty == nullptr);
	EXPECT_TRUE(nullptr == empty);
	EXPECT_TRUE(empty == 0);
	EXPECT_FALSE(empty);
	EXPECT_TRUE(!empty);
	EXPECT_TRUE(p != nullptr);
	EXPECT_TRUE(p == raw);
	EXPECT_TRUE(raw == p);
	EXPECT_TRUE(asBase == p);
	EXPECT_FALSE(asBase != p);
	EXPECT_TRUE(empty != p);
	EXPECT_EQ(nullptr, empty.get());
}

TEST(Ptr, SharedAcrossThreadsKeepsCount)
{
	int destroyed = 0;
	Ptr<Tracked> p = new Tracked(&destroyed);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([&p] {
			for (int i = 0; i < 20000; ++i)
			{
				// Each thread builds Ptrs from the raw pointer of an object p already holds, so
				// the count rises above 1 and falls back; a final count of 1 shows no update was
				// lost over the 4 × 20000 rounds.
				Ptr<Tracked> copy(p.get());
				Ptr<Base> other = copy;
			}
		});
	for (std::thread& t : threads)
		t.join();
	EXPECT_EQ(1, p->references());
	EXPECT_EQ(0, destroyed);
}

TEST(Ptr, MemberOfIncompleteType)
{
	HoldsIncomplete h;
	EXPECT_TRUE(h.p);
}

TEST(PtrDeathTest, DereferencingEmptyPointerStops)
{
	// The thread-safe style runs the death statement in a freshly started process, which matters
	// since other tests in the binary start threads.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	Ptr<Base> empty;
	// The patterns expect the stop message to mention m_ptr and the operator used.
	EXPECT_DEATH({ int v = empty->value; (void)v; }, "m_ptr.*operator->");
	EXPECT_DEATH({ Base& b = *empty; (void)b; }, "m_ptr.*operator\\*");
	// Testing for null does not stop.
	EXPECT_FALSE(empty);
	EXPECT_EQ(nullptr, empty.get());
}

namespace
{
struct LaterDefined : public Object
{
};
HoldsIncomplete::HoldsIncomplete() :
	p(new LaterDefined)
{}
HoldsIncomplete::~HoldsIncomplete() {}
} // namespace
