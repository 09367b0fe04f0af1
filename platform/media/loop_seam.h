#pragma once
// How a file is played again from its start for a caller that loops
// (setLooping), and how the caller's answer to each end report is taken.
//
// Which path serves which file:
//  - MIDI and WAV files: at the parser's end the parser is sent back to its
//    start and the elements after it play on (parser_loop.h).
//  - Other sound-only files: the same file is queued gaplessly as the one
//    playing is read to its end (playbin's about-to-finish).
//  - Files with a picture: nothing is queued (their decoders do not hand
//    over to a queued pass reliably); the end is reported as after the last
//    pass, and the caller's Rewind + Play start the next.
// For the first two the pipeline's pass watch (file_pipeline.h) notes where,
// in running time, the next pass begins as it reaches the sink: the seam.
// The seam watch here waits until the seam is heard. A looping caller then
// gets the end report while the next pass already sounds (the overrun), and
// its Rewind + Play are absorbed; any other answer, or none within the
// answer's bound, has the device halted at the end. A pass that was queued
// while the caller looped but begins after it stopped looping never reaches
// the sink.
#include <QTimer>
#include <atomic>
#include <functional>

namespace platform {

class LoopSeam {
 public:
  // `checkSeam` runs on every tick of the seam watch; `unanswered` when the
  // caller did not answer an overrun's end report in time. Both run on the
  // UI thread.
  LoopSeam(std::function<void()> checkSeam, std::function<void()> unanswered);

  // The caller's statement; read by GStreamer's threads too.
  void setLooping(bool on) { looping_ = on; }
  const std::atomic<bool>& looping() const { return looping_; }

  // The seam watch: started while playing with a seam ahead, stopped when
  // halted, sought, or when the seam is heard.
  void watch() { seamTimer_.start(); }
  void stopWatch() { seamTimer_.stop(); }

  // The seam was heard by a looping caller: the end is reported while the
  // next pass sounds, and the caller's answer is awaited.
  void overrun();
  // The end is reported while the next pass already sounds: positions are
  // the end, or the start once the caller has rewound.
  bool overrunning() const { return overrun_; }
  bool rewound() const { return rewound_; }
  // The caller's Rewind in answer to the overrun; false for any other seek.
  bool takeRewind(qint64 ms);
  // The caller's Play in answer to the overrun: the next pass goes on.
  bool takePlay();
  // Any other answer, or none in time: true when an overrun was pending,
  // with `rewound` telling whether the caller had rewound meanwhile.
  bool disarm(bool& rewound);
  // The pipeline is gone: no answer is awaited.
  void forget();

 private:
  std::atomic<bool> looping_{false};
  bool overrun_ = false;
  bool rewound_ = false;
  QTimer seamTimer_;
  QTimer answerTimer_;
};

}  // namespace platform
