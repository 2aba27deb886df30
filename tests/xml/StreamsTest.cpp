/*
 * Tests for the XML library's stream classes. They cover how the in-memory stream grows, reads,
 * writes and seeks, and what the string stream starts with. A recording target shows how the
 * buffer writer splits data into chunks, handles short writes and targets that throw. The file
 * streams are checked for reading and for writing that only replaces the file on commit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "xml/XmlError.h"
#include "xml/XmlStreams.h"

namespace {

// A target that records each Write call, to see how the buffer writer chunks.
class RecordingStream : public TStream {
 public:
  // Each Write call adds one entry holding the bytes it accepted, so tests can compare chunk
  // boundaries exactly.
  std::vector<std::string> writes;
  // Lowering this makes Write accept fewer bytes than offered, which acts as a short write.
  std::int32_t acceptAtMost = INT32_MAX;

  std::int32_t Read(void*, std::int32_t) override { return 0; }
  std::int32_t Write(const void* buffer, std::int32_t count) override {
    std::int32_t n = std::min(count, acceptAtMost);
    writes.emplace_back(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
    return n;
  }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
};

// Each growth adds the step to the capacity and the old capacity becomes the next step: 10+5=15
// (step 10), 15+10=25 (step 15), then 25+15=40 (step 25).
TEST(FastMemStream, GrowsLikeFibonacci) {
  TXmlFastMemStream s(10);
  EXPECT_EQ(s.Capacity(), 10);
  EXPECT_EQ(s.GrowthStep(), 5);
  std::string bytes(16, 'x');
  s.Write(bytes.data(), 16);  // 10 -> 15 -> 25
  EXPECT_EQ(s.Capacity(), 25);
  EXPECT_EQ(s.GrowthStep(), 15);
  s.Write(bytes.data(), 16);  // 32 needed: 25 -> 40
  EXPECT_EQ(s.Capacity(), 40);
  EXPECT_EQ(s.GrowthStep(), 25);
  // A requested capacity of 1 is raised to 4, with a step of 4.
  TXmlFastMemStream tiny(1);
  EXPECT_EQ(tiny.Capacity(), 4);
  EXPECT_EQ(tiny.GrowthStep(), 4);
}

TEST(FastMemStream, ReadWriteSeekAndSize) {
  TXmlFastMemStream s(4);
  EXPECT_EQ(s.Write("hello world", 11), 11);
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(s.Position(), 11);
  char buffer[32] = {};
  // Writing leaves the position at the size (11), so nothing is left to read.
  EXPECT_EQ(s.Read(buffer, 5), 0);  // at the end
  // Seek returns the new position, 11-5=6.
  EXPECT_EQ(s.Seek(-5, TSeekOrigin::soEnd), 6);
  EXPECT_EQ(s.Read(buffer, 100), 5);  // at most size - position
  EXPECT_EQ(std::string(buffer, 5), "world");
  // From position 11, moving back 11 reaches the start.
  s.Seek(-11, TSeekOrigin::soCurrent);
  EXPECT_EQ(s.Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(s.Read(buffer, -1), 0);
  EXPECT_EQ(s.Write("x", -1), 0);

  s.Seek(-3, TSeekOrigin::soBeginning);  // a negative position moves nothing
  EXPECT_EQ(s.Read(buffer, 3), 0);
  EXPECT_EQ(s.Write("abc", 3), 0);
  EXPECT_EQ(s.Size(), 11);

  s.SetPosition(11);
  // Shrinking to 4 moves the position from 11 down to 4.
  s.SetSize(4);  // position beyond the new end moves to the end
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(s.Position(), 4);
  EXPECT_EQ(s.View(), "hell");
}

TEST(FastMemStream, GapAfterSeekingBeyondTheEndReadsAsZeros) {
  TXmlFastMemStream s(4);
  // Seeking past the end does not grow the stream by itself; the next write fills the six bytes
  // before it with zeros.
  s.Seek(6, TSeekOrigin::soBeginning);
  s.Write("z", 1);
  EXPECT_EQ(s.View(), std::string("\0\0\0\0\0\0z", 7));
}

TEST(StringStream, StartsAtZeroWithTheWholeString) {
  TXmlStringStream s(std::string("abc\0def", 7));
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.Size(), 7);
  // Even a 7-byte string gets at least 4096 bytes of capacity.
  EXPECT_GE(s.Capacity(), 4096);
  s.Seek(0, TSeekOrigin::soEnd);
  s.WriteString("!");
  EXPECT_EQ(s.DataString(), std::string("abc\0def!", 8));
}

TEST(BufferWriter, PassesFullChunksAndTheRestOnDestruction) {
  RecordingStream target;
  {
    // With a 4-byte buffer, 10 bytes become two full chunks sent at once, and 2 bytes stay
    // buffered until the writer is destroyed.
    TXmlBufferWriter writer(&target, 4);
    writer.Write("0123456789", 10);
    EXPECT_EQ(target.writes, (std::vector<std::string>{"0123", "4567"}));
    // The position counts buffered bytes as well as sent ones.
    EXPECT_EQ(writer.Position(), 10);
  }
  EXPECT_EQ(target.writes, (std::vector<std::string>{"0123", "4567", "89"}));
}

TEST(BufferWriter, SmallPiecesAreCollectedIntoChunks) {
  RecordingStream target;
  {
    TXmlBufferWriter writer(&target, 4);
    for (char c : std::string("abcdefghij")) writer.Write(&c, 1);
  }
  EXPECT_EQ(target.writes, (std::vector<std::string>{"abcd", "efgh", "ij"}));
}

TEST(BufferWriter, ReadIsNotImplementedAndShortWritesAreSeen) {
  RecordingStream target;
  // The target takes only 2 of each 4-byte chunk, so the writer is marked failed and Flush returns
  // false.
  target.acceptAtMost = 2;
  TXmlBufferWriter writer(&target, 4);
  char c;
  try {
    writer.Read(&c, 1);
    FAIL();
  } catch (const EXmlError& e) {
    EXPECT_STREQ(e.what(), "not implemented");
  }
  writer.Write("abcd", 4);
  EXPECT_TRUE(writer.Failed());
  EXPECT_FALSE(writer.Flush());
}

TEST(BufferWriter, DestructorSwallowsATargetThatThrows) {
  struct Throwing : RecordingStream {
    std::int32_t Write(const void*, std::int32_t) override { throw EXmlError("disk gone"); }
  } target;
  // The destructor sends the 3 buffered bytes to a target that throws, and the exception must not
  // escape.
  EXPECT_NO_THROW({
    TXmlBufferWriter writer(&target, 8);
    writer.Write("abc", 3);
  });
}

TEST(FileStreams, ReadAndAtomicWrite) {
  auto dir = std::filesystem::temp_directory_path() / ("xmlstreams-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "doc.xml";
  ASSERT_TRUE(platform::WriteFileAtomically(file, "old"));

  {
    TXmlFileWriteStream out;
    ASSERT_TRUE(out.Open(file));
    out.WriteString("new content");
    // Not committed: the old file stays.
  }
  TXmlFileReadStream in(file);
  ASSERT_TRUE(in.IsOpen());
  // Still 3 bytes, the size of "old".
  EXPECT_EQ(in.Size(), 3);

  {
    TXmlFileWriteStream out;
    ASSERT_TRUE(out.Open(file));
    EXPECT_EQ(out.WriteString("new content"), 11);
    EXPECT_EQ(out.Position(), 11);
    // Only Commit puts the written content in place of the old file.
    ASSERT_TRUE(out.Commit());
  }
  TXmlFileReadStream again(file);
  char buffer[32];
  EXPECT_EQ(again.Read(buffer, sizeof buffer), 11);
  EXPECT_EQ(std::string(buffer, 11), "new content");
  EXPECT_EQ(again.Read(buffer, sizeof buffer), 0);

  TXmlFileReadStream missing(dir / "missing.xml");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.Error().empty());
  EXPECT_EQ(missing.Read(buffer, 4), 0);
  // A directory path does not open as a readable file.
  TXmlFileReadStream folder(dir);
  EXPECT_FALSE(folder.IsOpen());
  std::filesystem::remove_all(dir);
}

}  // namespace
