// The structure check that refuses files no parser should see: what it finds
// in a MIDI file's chunks and a RIFF file's size, and what that costs in reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

#include "platform/media/file_check.h"
#include "tests/media/test_media.h"

using platform::StructureFault;
using ::testing::HasSubstr;

namespace {

// Counts the reads that reach the bytes.
class CountingBuffer : public QBuffer {
 public:
  explicit CountingBuffer(const QByteArray& bytes) {
    setData(bytes);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  int reads = 0;

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    ++reads;
    return QBuffer::readData(data, maxSize);
  }
};

// A MIDI file of `chunks` chunks in all: header, one track, empty others.
QByteArray midiOfChunks(int chunks) {
  QByteArray bytes = testmedia::midiFile(0);
  const QByteArray empty("XTra\0\0\0\0", 8);
  for (int i = 2; i < chunks; ++i) bytes += empty;
  return bytes;
}

struct ChunkCase {
  const char* name;
  int chunks;
  const char* fault;  // empty: none
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class MidiChunkWalk : public ::testing::TestWithParam<ChunkCase> {};

// Chunk headers are read a 16 KiB block at a time, and no further than the
// limit of chunks: a few dozen reads, however many chunks the file holds.
TEST_P(MidiChunkWalk, StopsAtTheChunkLimitReadingABlockAtATime) {
  const ChunkCase& c = GetParam();
  CountingBuffer file(midiOfChunks(c.chunks));
  const QString fault = StructureFault(file);
  if (*c.fault)
    EXPECT_THAT(fault.toStdString(), HasSubstr(c.fault));
  else
    EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
  EXPECT_LE(file.reads, 65536 * 8 / (16 * 1024) + 4);
  EXPECT_EQ(file.pos(), 0) << "left at its start for the parser";
}

INSTANTIATE_TEST_SUITE_P(
    Check, MidiChunkWalk,
    ::testing::Values(ChunkCase{"AFew", 3, ""}, ChunkCase{"AtTheLimit", 65536, ""},
                      ChunkCase{"OneOverTheLimit", 65537, "it holds more than 65536 chunks"},
                      ChunkCase{"FiveMillion", 5000000, "it holds more than 65536 chunks"}),
    [](const auto& info) { return std::string(info.param.name); });

// Large chunks are skipped, not read: one read per chunk header, each within
// the file.
TEST(MidiChunkWalk, SkipsTheBodiesOfLargeChunks) {
  QByteArray bytes = testmedia::midiFile(1);
  const QByteArray body(100 * 1024, '\0');
  for (int i = 0; i < 4; ++i) bytes += QByteArray("XTra\x00\x01\x90\x00", 8) + body;
  CountingBuffer file(bytes);
  EXPECT_TRUE(StructureFault(file).isEmpty());
  EXPECT_LE(file.reads, 1 + 4 + 1);
}

TEST(MidiChunkWalk, AChunkThatOverrunsTheFileIsNamedWhereItStands) {
  QByteArray bytes = testmedia::midiFile(0);
  bytes += QByteArray("XTra\x00\x00\x10\x00", 8) + QByteArray(100, '\0');
  const int at = bytes.size() - 108;
  EXPECT_THAT(StructureFault(bytes).toStdString(),
              HasSubstr(QStringLiteral("its chunk at byte %1 claims 4096 bytes, 100 remain").arg(at).toStdString()));
}

// ---- RIFF sizes --------------------------------------------------------

// A RIFF file of `bytes` bytes in all whose size field claims `claim`.
QByteArray riffOf(quint32 claim, int bytes) {
  QByteArray riff = "RIFF" + QByteArray(4, '\0') + "WAVE";
  qToLittleEndian(claim, reinterpret_cast<uchar*>(riff.data()) + 4);
  riff.resize(bytes, '\0');
  return riff.left(bytes);
}

struct RiffCase {
  const char* name;
  QByteArray bytes;
  const char* fault;  // empty: none
};

void PrintTo(const RiffCase& c, std::ostream* os) { *os << c.name; }

class RiffSize : public ::testing::TestWithParam<RiffCase> {};

// A size beyond the file is read as reaching its end, as the parsers read it,
// at the cost of one read however large the claim.
TEST_P(RiffSize, BeyondTheFileReachesItsEnd) {
  const RiffCase& c = GetParam();
  CountingBuffer file(c.bytes);
  const QString fault = StructureFault(file);
  if (*c.fault)
    EXPECT_THAT(fault.toStdString(), HasSubstr(c.fault));
  else
    EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
  EXPECT_EQ(file.reads, 1);
  EXPECT_EQ(file.pos(), 0) << "left at its start for the parser";
}

INSTANTIATE_TEST_SUITE_P(
    Check, RiffSize,
    ::testing::Values(RiffCase{"Exact", riffOf(992, 1000), ""}, RiffCase{"PadByteMissing", riffOf(993, 1000), ""},
                      RiffCase{"WrittenToAPipe", riffOf(0xFFFFFFFF, 1000), ""},
                      RiffCase{"CutShort", riffOf(176470, 1000), ""},
                      RiffCase{"OnlyTheFormType", riffOf(0xFFFFFFFF, 12), ""},
                      RiffCase{"FormTypeCutOff", riffOf(0xFFFFFFFF, 10), "its RIFF header is cut off"},
                      RiffCase{"SizeCutOff", riffOf(992, 6), "its RIFF header is cut off"},
                      RiffCase{"TooSmallForAFormType", riffOf(3, 1000), "its RIFF size (3) cannot hold a form type"},
                      RiffCase{"Empty", riffOf(0, 1000), "its RIFF size (0) cannot hold a form type"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
