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

/**
 * The X keysym of an SDL key code (0 for keys without one). Keys that type
 * a character give that character's keysym (the Latin-1 ones their own
 * code, the others 0x01000000 plus the code point); Return, Backspace, Tab,
 * Escape, Delete, the arrows, the editing and function keys, the modifiers
 * and the keypad's Enter give their named keysyms.
 */
uint32_t keysymOf(int32_t sdlKey);

/** The App::KeyModifier flags of SDL's modifier state. */
uint32_t modifiersOf(uint16_t sdlModifiers);

} // framework

#endif // FRAMEWORK_LINUX_SDLKEYS_H
