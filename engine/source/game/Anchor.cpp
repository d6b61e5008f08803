/*
 * Turns anchor keywords into alignment values, and alignment values into pixel offsets from a
 * box's top-left corner. Each fromString call sets only the axis its keyword belongs to, so
 * setting both axes takes two calls.
 */
#include <game/Anchor.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <cstring>

namespace game
{

void Anchor::fromString(const char* keyword)
{
	// A null or empty keyword leaves both axes unchanged rather than throwing.
	if (!keyword || !*keyword)
		return;

	static const struct
	{
		const char* word;
		bool vertical;
		int value;
	} words[] = {
		{"TOP", true, TOP},
		{"VCENTER", true, VCENTER},
		{"BOTTOM", true, BOTTOM},
		{"BASELINE", true, BASELINE},
		{"VPIVOT", true, VPIVOT},
		{"LEFT", false, LEFT},
		{"HCENTER", false, HCENTER},
		{"RIGHT", false, RIGHT},
		{"HPIVOT", false, HPIVOT},
	};
	for (const auto& w : words)
	{
		if (std::strcmp(keyword, w.word) == 0)
		{
			(w.vertical ? vertical : horizontal) = w.value;
			return;
		}
	}
	lang::throwError(lang::Exception(lang::Format("Invalid anchor: {0}", keyword)));
}

int Anchor::offsetY(int height, int pivotY) const
{
	switch (vertical)
	{
	// Rounds down: a height of 7 gives 3.
	case VCENTER: return height >> 1;
	case BOTTOM: return height;
	case BASELINE:
	case VPIVOT: return pivotY;
	default: return 0;
	}
}

int Anchor::offsetX(int width, int pivotX) const
{
	switch (horizontal)
	{
	case HCENTER: return width >> 1;
	case RIGHT: return width;
	case HPIVOT: return pivotX;
	default: return 0;
	}
}

} // game
