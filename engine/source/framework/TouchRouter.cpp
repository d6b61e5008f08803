/*
 * Forwards platform touches to the App with small stable ids and lets the first touch down also
 * act as the left mouse button. Each live touch's platform key is paired with an id in m_ids from
 * began to ended, and m_single with m_hasSingle marks which touch drives the mouse. Nothing is
 * sent while App::get() returns null.
 */
#include <framework/TouchRouter.h>
#include <framework/App.h>

namespace framework
{

TouchRouter::TouchRouter() :
	m_single(0),
	m_hasSingle(false)
{
}

// Products that are NaN or outside the bound give 0, so the conversion to int32_t stays defined.
int32_t TouchRouter::toPixels(float point, float scale)
{
	const float v = point * scale;
	if (!(v > -2147483520.0f && v < 2147483520.0f))
		return 0;
	return int32_t(v);
}

int TouchRouter::idOf(Key key) const
{
	for (const auto& entry : m_ids)
	{
		if (entry.first == key)
			return entry.second;
	}
	return -1;
}

int TouchRouter::acquireId(Key key)
{
	const int known = idOf(key);
	if (known >= 0)
		return known;
	const int id = freeId();
	m_ids.push_back(std::make_pair(key, id));
	return id;
}

int TouchRouter::freeId() const
{
	// The smallest id not held by a live touch.
	int id = 1;
	// Example: with held ids 2, 1, 3, id 1 is taken, then 2, then 3, so the result is 4; each bump
	// rescans the whole list.
	for (bool taken = true; taken;)
	{
		taken = false;
		for (const auto& entry : m_ids)
		{
			if (entry.second == id)
			{
				taken = true;
				++id;
				break;
			}
		}
	}
	return id;
}

void TouchRouter::releaseId(Key key)
{
	for (auto it = m_ids.begin(); it != m_ids.end(); ++it)
	{
		if (it->first == key)
		{
			m_ids.erase(it);
			return;
		}
	}
}

void TouchRouter::began(Key key, int x, int y)
{
	App* app = App::get();
	if (!app)
		return;
	// The touch event goes out for every touch, before any mouse emulation.
	const TouchEvent event = {acquireId(key), x, y};
	app->touchBegan(event);
	if (!m_hasSingle)
	{
		m_single = key;
		m_hasSingle = true;
		app->mouseMove(x, y);
		// The button is pressed only when not already down, so keyDown is not sent twice.
		if (!app->isKeyDown(App::KEY_LBUTTON))
		{
			app->keyDown(App::KEY_LBUTTON);
			app->setKeyDown(App::KEY_LBUTTON, true);
		}
	}
}

void TouchRouter::moved(Key key, int x, int y)
{
	App* app = App::get();
	if (!app)
		return;
	// A touch that never began here (it began before the application
	// existed) gets an id no live touch holds, and keeps none.
	const int known = idOf(key);
	const TouchEvent event = {known >= 0 ? known : freeId(), x, y};
	app->touchMoved(event);
	if (m_hasSingle && m_single == key)
	{
		app->mouseMove(x, y);
		if (!app->isKeyDown(App::KEY_LBUTTON))
		{
			app->keyDown(App::KEY_LBUTTON);
			app->setKeyDown(App::KEY_LBUTTON, true);
		}
	}
}

void TouchRouter::ended(Key key, int x, int y)
{
	App* app = App::get();
	if (!app)
	{
		// Still released so no stale pairing stays in m_ids.
		releaseId(key);
		return;
	}
	// A key that never began gets a fresh id here; the id is read before the release so the event
	// carries it.
	const TouchEvent event = {acquireId(key), x, y};
	releaseId(key);
	app->touchEnded(event);
	if (m_hasSingle && m_single == key)
	{
		m_hasSingle = false;
		app->mouseMove(x, y);
		if (app->isKeyDown(App::KEY_LBUTTON))
		{
			app->keyUp(App::KEY_LBUTTON);
			app->setKeyDown(App::KEY_LBUTTON, false);
		}
	}
}

void TouchRouter::viewDidDisappear()
{
	App* app = App::get();
	if (!app)
		return;
	app->touchCancel();
	if (m_hasSingle)
	{
		m_hasSingle = false;
		if (app->isKeyDown(App::KEY_LBUTTON))
		{
			app->keyUp(App::KEY_LBUTTON);
			app->setKeyDown(App::KEY_LBUTTON, false);
		}
	}
}

// Only forgets the mouse touch; ids and the button state are left as they are.
void TouchRouter::resetTouches()
{
	m_hasSingle = false;
}

} // framework
