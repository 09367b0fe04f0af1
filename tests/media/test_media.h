#pragma once
// Media files for the device tests, made on first use (ffmpeg; MIDI written
// here) and kept in the build tree so that each test process makes them once.
#include <QByteArray>
#include <QSize>
#include <QString>
#include <functional>
#include <ostream>
#include <vector>

namespace testmedia {

struct Format {
  const char* key;        // names the test case and the file
  const char* extension;
  qint64 lengthMs;        // what was asked of the encoder
  QSize video;            // empty: audio only
  qint64 lengthTolerance; // how far the decoded length may differ
  qint64 seekTolerance;   // how far a seek may land from its target
};

inline void PrintTo(const Format& f, std::ostream* os) { *os << f.key; }

// Every format the device must play; the picture, where there is one, is kColour.
const std::vector<Format>& formats();
// A video stored at 320x240 with a pixel aspect ratio of 2:1.
const Format& wideFormat();
// A video with sound long enough (20 s) to stream through a few seconds' wait.
const Format& longFormat();
// Sound only, MP3, with a title and an artist tag.
const Format& taggedFormat();
inline constexpr char kTaggedTitle[] = "Morning Tune";
inline constexpr char kTaggedArtist[] = "The Testers";
inline constexpr unsigned kColour = 0x2060c0;

// An MJPEG AVI (1.4 MB) of one 10000 x 10000 picture, more than the device decodes.
const Format& hugePictureFormat();

// The file of `format`, made on first use; throws std::runtime_error when it cannot be made.
QString path(const Format& format);

// Handles the program's events until `done` holds; false when `boundMs` passes first.
bool waitFor(const std::function<bool()>& done, qint64 boundMs);

// A Standard MIDI File (format 0 or 1) of four half-second piano notes.
QByteArray midiFile(int format);
// A MIDI file whose one note sounds to the very end and starts softly: a
// pass that cuts the note's release leaves a gap before the next.
const Format& sustainedFormat();
QByteArray sustainedMidiFile();

}  // namespace testmedia
