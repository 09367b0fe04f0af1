#pragma once
// The keyboard focus shows on every control of the player's windows as a
// ring of two pixels, black outside and white inside, drawn on the
// control's edge: at least 3:1 against the unfocused edge and whatever lies
// around it, on any colour scheme.
namespace player {

// Wraps the application's style once; later calls change nothing.
void ShowFocusRings();

}  // namespace player
