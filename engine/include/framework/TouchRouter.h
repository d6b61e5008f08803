#ifndef FRAMEWORK_TOUCHROUTER_H
#define FRAMEWORK_TOUCHROUTER_H

#include <cstdint>
#include <utility>
#include <vector>

namespace framework
{

/**
 * Routes platform touches to the application object (App::get()):
 * each platform touch (identified by a 64-bit key) gets a small integer id,
 * unique among the live touches, for its whole life; every touch reaches
 * touchBegan / touchMoved / touchEnded; the first touch also acts as the
 * mouse: it drives mouseMove and the left mouse button key (KEY_LBUTTON)
 * with keyDown/keyUp followed by setKeyDown. Nothing happens while there is
 * no application object. Positions are drawable pixels.
 */
class TouchRouter
{
public:
	typedef uint64_t Key;

	TouchRouter();

	/** A platform point times the content scale, truncated toward zero. */
	static int32_t toPixels(float point, float scale);

	void began(Key key, int x, int y);
	void moved(Key key, int x, int y);
	/** Ended and cancelled touches alike. */
	void ended(Key key, int x, int y);

	/** The view went away: the application's touchCancel(), then the mouse touch is released. */
	void viewDidDisappear();

	/** Forgets the mouse touch (the application's keys and touches are left alone). */
	void resetTouches();

	/** True while a touch acts as the mouse. */
	bool hasMouseTouch() const { return m_hasSingle; }

	/** The id given to a live platform touch, or -1. */
	int idOf(Key key) const;

private:
	std::vector<std::pair<Key, int>> m_ids;
	Key m_single;
	bool m_hasSingle;

	int acquireId(Key key);
	int freeId() const;
	void releaseId(Key key);
};

} // framework

#endif // FRAMEWORK_TOUCHROUTER_H
