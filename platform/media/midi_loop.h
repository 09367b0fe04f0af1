#pragma once
// A looping MIDI file is played on by the one synthesiser it started with.
// At the parser's end the parser is sent back to its start, unseen by the
// elements after it: they get one stream whose timestamps run on, so the
// last notes' release carries over into the next pass. A fresh parser and
// synthesiser for every pass (what a file queued after itself gets) cut that
// release, start late and keep growing the process.
#include <gst/gst.h>

#include <functional>

namespace platform {

struct MidiLoopHooks {
  std::function<bool()> looping;    // asked at each end of the file
  std::function<void()> restarted;  // the next segment reaching the sink begins the next pass
};

// Watches the parser (a midiparse) for as long as it lives. Its hooks run on
// its streaming thread.
void LoopMidiParser(GstElement* parser, MidiLoopHooks hooks);

}  // namespace platform
