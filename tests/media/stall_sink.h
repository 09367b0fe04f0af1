#pragma once
// A sound sink for the device tests, registered as kName: it plays to nowhere
// in real time, as a sound card does, and can be made to stop answering for a
// while, as a frozen sound server does: its clock (what position queries and
// the pipeline's clock ask) or its state changes then wait until the stall
// ends. Stalls end by themselves, so a test that fails cannot hang.
#include <chrono>

namespace stallsink {

inline constexpr const char* kName = "tunorastallsink";

// Registers the element (once per process; initialises GStreamer if needed).
void Register();

// The clock stalls from now on, for `length`.
void StallClock(std::chrono::milliseconds length);
// The clock stalls, for `length`, once a sink has seen `n` segments (the
// n-th pass of a looped file reaching it, when nothing was sought).
void StallClockAtSegment(int n, std::chrono::milliseconds length);
// The clock has stalled since the last call of a Stall function.
bool ClockHasStalled();
// Going down (PLAYING towards NULL) waits from now on, for `length`.
void StallStateChanges(std::chrono::milliseconds length);
// The sink's preroll (its first data after an open, a pause or a seek)
// waits from now on, for `length`; so does a flush that meets it.
void StallPreroll(std::chrono::milliseconds length);
// No stall from now on.
void Reset();

// Sinks alive (made and not yet finalised).
int LiveSinks();

}  // namespace stallsink
