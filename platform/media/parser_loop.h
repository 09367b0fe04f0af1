#pragma once
// A looping MIDI or WAV file is played on by the elements it started with.
// At the parser's end the parser is sent back to its start, unseen by the
// elements after it: they get one stream whose timestamps run on, so a
// synthesiser's last notes carry over into the next pass. A fresh parser
// and decoder for every pass (what a file queued after itself gets) cut
// that release, can start late and keep growing the process.
#include <gst/gst.h>

#include <functional>

namespace platform {

struct ParserLoopHooks {
  std::function<bool()> looping;    // asked at each end of the file
  std::function<void()> restarted;  // the next segment reaching the sink begins the next pass
};

// Watches the parser's source pad for as long as it lives. Its hooks run on
// the parser's streaming thread.
void LoopParser(GstPad* src, ParserLoopHooks hooks);

}  // namespace platform
