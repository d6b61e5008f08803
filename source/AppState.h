#ifndef APPSTATE_H
#define APPSTATE_H

#include "input/ZoomControl.h"

/**
 * What the application object shares with the game object besides
 * framework::App: the zoom with its options, and whether audio is active.
 */
struct AppState
{
	ZoomControl zoom;
	/** The last value given to the application's activateAudio. */
	bool audioActive = false;
};

#endif // APPSTATE_H
