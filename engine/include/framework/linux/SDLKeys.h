#ifndef FRAMEWORK_LINUX_SDLKEYS_H
#define FRAMEWORK_LINUX_SDLKEYS_H

#include <framework/App.h>
#include <cstdint>

namespace framework
{

/**
 * The application's key for an SDL key code, KEY_NONE for keys it has no
 * code for. Letters, digits, F1-F12, the arrows and the editing keys map to
 * their namesakes (either Shift, Ctrl or Alt to SHIFT, CONTROL, KEY_ALT);
 * the keypad's operators to MULTIPLY, ADD, SUBTRACT and DIVIDE; Escape and
 * the application Back key to KEY_BACK, the Menu and Application keys to
 * KEY_MENU, the volume keys to VOLUME_UP and VOLUME_DOWN (the keys the game
 * acts on).
 */
App::KeyType appKeyOf(int32_t sdlKey);

} // framework

#endif // FRAMEWORK_LINUX_SDLKEYS_H
