/*
 * Makes media files on demand and hands out their paths. path() returns the file named after a
 * format's key and extension, and calls make() if it does not exist: MIDI files are put together
 * byte by byte here, the others come from an ffmpeg process. The key thus decides both the name
 * and the content. An existing file is reused unchecked, so a changed recipe shows only after the
 * old file is deleted. waitFor is separate: it runs the Qt event loop until a condition holds.
 */
#include "tests/media/test_media.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <stdexcept>

namespace testmedia {
namespace {

// The MIDI files state no length; their ticks are laid out to come to the same 2 s.
constexpr qint64 kLength = 2000;

void writeFile(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + name.toStdString());
}

// ffmpeg applies options to the next file named, so the order matters: inputs first, then codec
// options, then the output.
QStringList ffmpegArgs(const Format& f, const QString& out) {
  const QString seconds = QString::number(f.lengthMs / 1000.0);
  QStringList args{"-v", "error", "-y"};
  // Each arg() fills the lowest marker left, so the seconds (%4) are passed before the rate (%5),
  // though the rate stands first in the text. Pictures wider than 8192 get 1 frame a second, so
  // the one-second "huge" file holds a single picture.
  if (!f.video.isEmpty())
    args << "-f" << "lavfi" << "-i"
         << QStringLiteral("color=c=0x%1:size=%2x%3:rate=%5:duration=%4")
                .arg(kColour, 6, 16, QChar('0'))
                .arg(f.video.width())
                .arg(f.video.height())
                .arg(seconds)
                .arg(f.video.width() > 8192 ? 1 : 25);
  const QString key = f.key;
  if (key != "mute" && key != "huge")
    args << "-f" << "lavfi" << "-i" << QStringLiteral("sine=frequency=440:duration=%1:sample_rate=44100").arg(seconds);
  if (key == "wav8") args << "-c:a" << "pcm_u8";
  if (key == "wav16") args << "-c:a" << "pcm_s16le";
  if (key == "avi" || key == "long") args << "-c:v" << "mjpeg" << "-q:v" << "3" << "-c:a" << "pcm_s16le";
  // A group of 12 frames at 25 a second lasts 480 ms, which is why this format's seek tolerance is
  // as wide as 520 ms.
  if (key == "mpg") args << "-c:v" << "mpeg1video" << "-g" << "12" << "-c:a" << "mp2" << "-f" << "mpeg";
  if (key == "mute") args << "-c:v" << "mjpeg" << "-q:v" << "3";
  if (key == "mov") args << "-c:v" << "mpeg4" << "-c:a" << "aac";
  if (key == "huge") args << "-c:v" << "mjpeg" << "-q:v" << "31" << "-pix_fmt" << "yuvj420p";
  if (key == "tagged")
    args << "-c:a" << "libmp3lame" << "-metadata" << QStringLiteral("title=%1").arg(kTaggedTitle) << "-metadata"
         << QStringLiteral("artist=%1").arg(kTaggedArtist);
  if (key == "wide") args << "-vf" << "setsar=2/1" << "-c:v" << "mpeg4" << "-c:a" << "aac";
  return args << out;
}

void make(const Format& f, const QString& out) {
  const QString key = f.key;
  if (key.startsWith("mid")) return writeFile(out, midiFile(key == "mid0" ? 0 : 1));
  if (key == "pad") return writeFile(out, sustainedMidiFile());
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", ffmpegArgs(f, out));
  // waitForFinished also returns false when ffmpeg could not be started, so a missing program ends
  // in this exception too.
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
    throw std::runtime_error("ffmpeg failed for " + key.toStdString() + ": " +
                             ffmpeg.readAllStandardError().toStdString());
}

// Most significant byte first, as MIDI files store numbers: be(480, 2) gives 01 e0. Bits that do
// not fit in `bytes` are dropped.
QByteArray be(quint32 value, int bytes) {
  QByteArray out;
  for (int i = bytes - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xff));
  return out;
}

// `id` has to be four characters long; the length written counts the body alone.
QByteArray chunk(const char* id, const QByteArray& body) { return QByteArray(id) + be(body.size(), 4) + body; }

// Seven bits a byte, the highest group first, with the top bit set on all but the last byte: 480
// gives 83 60, and 0 gives a single 00.
QByteArray deltaTime(quint32 ticks) {  // variable-length quantity
  QByteArray out(1, char(ticks & 0x7f));
  while (ticks >>= 7) out.prepend(char(0x80 | (ticks & 0x7f)));
  return out;
}

// Both constants begin with their own zero delta time, so they can be joined to other events as
// they are.
const QByteArray kTempo = QByteArray::fromHex("00ff5103") + be(500000, 3);  // 120 quarter notes a minute
const QByteArray kEndOfTrack = QByteArray::fromHex("00ff2f00");

QByteArray notes() {
  QByteArray track = QByteArray::fromHex("00c000");  // piano
  // Each note is held for 480 ticks and the next starts at once: 4 x 480 ticks at half a second
  // per 480 make 2 s.
  for (int note : {60, 64, 67, 72})
    track += deltaTime(0) + QByteArray::fromHex("90") + char(note) + char(100) + deltaTime(480) +
             QByteArray::fromHex("80") + char(note) + char(0);
  return track;
}

}  // namespace

// Other tests pick entries by position, at(1) for wav16 and at(2) for mid0, so new formats belong
// at the end.
const std::vector<Format>& formats() {
  // "mute" is a video without sound: its clock is the picture's.
  // Seeks are exact but for MPEG program streams, which land within a group
  // of pictures (12 frames here) and cannot reach their last half second.
  static const std::vector<Format> all{
      {"wav8", "wav", kLength, {}, 1, 1},          {"wav16", "wav", kLength, {}, 1, 1},
      {"mid0", "mid", kLength, {}, 1, 1},          {"mid1", "mid", kLength, {}, 1, 1},
      {"avi", "avi", kLength, {320, 240}, 20, 1},  {"mpg", "mpg", kLength, {320, 240}, 60, 520},
      {"mov", "mov", kLength, {320, 240}, 20, 1},  {"mute", "avi", kLength, {320, 240}, 20, 1},
  };
  return all;
}

const Format& sustainedFormat() {
  static const Format pad{"pad", "mid", kLength, {}, 1, 1};
  return pad;
}

const Format& hugePictureFormat() {
  static const Format huge{"huge", "avi", 1000, {10000, 10000}, 0, 0};
  return huge;
}

// Pixels twice as wide as high: 320x240 stored, 640x240 shown.
const Format& wideFormat() {
  static const Format wide{"wide", "mov", kLength, {320, 240}, 20, 1};
  return wide;
}

const Format& taggedFormat() {
  static const Format tagged{"tagged", "mp3", kLength, {}, 60, 60};
  return tagged;
}

const Format& longFormat() {
  static const Format longer{"long", "avi", 20000, {320, 240}, 100, 100};
  return longer;
}

// One slow-starting pad note held for the whole 2 s and let go at the end.
QByteArray sustainedMidiFile() {
  const QByteArray track = QByteArray::fromHex("00c058") + deltaTime(0) + QByteArray::fromHex("90") + char(60) +
                           char(100) + deltaTime(4 * 480) + QByteArray::fromHex("80") + char(60) + char(0);
  return chunk("MThd", be(0, 2) + be(1, 2) + be(480, 2)) + chunk("MTrk", kTempo + track + kEndOfTrack);
}

// Four half-second notes at 480 ticks a quarter note: 2 s.
QByteArray midiFile(int format) {
  // Format 0 holds tempo and notes in one track; format 1 has a tempo track followed by a note
  // track, hence the count of 2.
  const QByteArray header = be(format, 2) + be(format == 0 ? 1 : 2, 2) + be(480, 2);
  if (format == 0) return chunk("MThd", header) + chunk("MTrk", kTempo + notes() + kEndOfTrack);
  return chunk("MThd", header) + chunk("MTrk", kTempo + kEndOfTrack) + chunk("MTrk", notes() + kEndOfTrack);
}

QString path(const Format& format) {
  const QDir dir(TUNORA_TEST_MEDIA_DIR);
  QDir().mkpath(dir.path());
  const QString name = dir.filePath(QStringLiteral("%1.%2").arg(format.key, format.extension));
  if (!QFile::exists(name)) {
    // Made under a private name and renamed, so parallel tests never see half a file.
    const QString part = dir.filePath(QStringLiteral("%1.%2.%3.%4")
                                          .arg(format.key)
                                          .arg(QCoreApplication::applicationPid())
                                          .arg("part", format.extension));
    // The private name keeps the extension last, since ffmpeg picks the container by it where no
    // format is given.
    make(format, part);
    // QFile::rename does not overwrite. If another process finished first, its file stays and the
    // remove below deletes this copy; after a successful rename there is nothing left to remove.
    QFile::rename(part, name);
    QFile::remove(part);
  }
  return name;
}

bool waitFor(const std::function<bool()>& done, qint64 boundMs) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested first, so one that already holds returns without handling events. The
  // bound is checked only between rounds, so a slow condition or event handler can overrun it.
  while (!done()) {
    if (clock.elapsed() > boundMs) return false;
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  return true;
}

}  // namespace testmedia
