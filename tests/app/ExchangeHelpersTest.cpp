// Reply text, device names, progress and the trace file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/AppTestSupport.h"
#include "platform/AtomicFile.h"
#include "app/ExchangeHelpers.h"

namespace {

namespace fs = std::filesystem;

class ExchangeHelpersTest : public ExchangeGlobalsTest {
 protected:
  TempFolder folder;
};

// The last argument decides what happens at zero bytes: false skips them ("ABC"), true stops at
// the first one ("AB"). Bytes are read as code page 1251, and a start past the end gives an empty
// string.
TEST_F(ExchangeHelpersTest, BufToStr) {
  const std::vector<std::uint8_t> buf = {'A', 'B', 0, 'C', 0xCF, 0xD0};  // ..., "П", "Р" in 1251
  EXPECT_EQ(BufToStr(buf, 0, 4, false), "ABC");
  EXPECT_EQ(BufToStr(buf, 0, 4, true), "AB");
  EXPECT_EQ(BufToStr(buf, 3, 3, true), "CПР");
  EXPECT_EQ(BufToStr(buf, 1, 0, false), "");
  EXPECT_EQ(BufToStr(buf, 4, 16, true), "ПР");  // a count beyond the reply stops at its end
  EXPECT_EQ(BufToStr(buf, 60, 16, true), "");
}

// Traced cases: source 2 reads entry 3 of DeviceNames, source 4 reads entry 4 and source 3 reads
// entry 1; an empty entry gives an empty name.
TEST_F(ExchangeHelpersTest, DeviceNameBySource) {
  DeviceNames = {"", "", "", "X", "Y"};
  EXPECT_EQ(GetDeviceName(2), "X");
  EXPECT_EQ(GetDeviceName(4), "Y");
  DeviceNames = {"", "A", "", "", ""};
  EXPECT_EQ(GetDeviceName(3), "A");
  DeviceNames = {"", "", "", "", ""};
  EXPECT_EQ(GetDeviceName(1), "");
}

// The result is (step + 1) * 100 / total, rounded: step 0 of 3 gives 33.3 -> 33 and step 2 of 3
// gives 100. A step equal to the total, or a total of zero, gives no value.
TEST_F(ExchangeHelpersTest, ProgressPercent) {
  EXPECT_EQ(ProgressStepPercent(0, 3), 33);
  EXPECT_EQ(ProgressStepPercent(1, 3), 67);
  EXPECT_EQ(ProgressStepPercent(2, 3), 100);
  EXPECT_EQ(ProgressStepPercent(3, 3), std::nullopt);
  EXPECT_EQ(ProgressStepPercent(0, 8), 12);  // 12.5: halves go to even
  EXPECT_EQ(ProgressStepPercent(2, 8), 38);  // 37.5
  EXPECT_EQ(ProgressStepPercent(0, 0), std::nullopt);
}

// The false pass runs first, so the missing file proves nothing was written outside service mode.
// Both passes still return true, switch tracing off and clear the text.
TEST_F(ExchangeHelpersTest, TraceFileOnlyInServiceMode) {
  ArchiveDir = folder.Path();
  const fs::path file = folder.Path() + "Debug.txt";
  for (bool rirev : {false, true}) {
    SCOPED_TRACE(rirev);
    RirevMode = rirev;
    TraceOn = true;
    TraceText = "10:00:00:000-[TX]: GETID\n";
    EXPECT_TRUE(DumpDebugLog());
    EXPECT_FALSE(TraceOn);
    EXPECT_TRUE(TraceText.empty());
    EXPECT_EQ(fs::exists(file), rirev);
  }
  std::string content;
  ASSERT_TRUE(platform::ReadWholeFile(file, content));
  EXPECT_EQ(content, "10:00:00:000-[TX]: GETID\n");
  // The next exchange replaces the file.
  TraceText = "2";
  EXPECT_TRUE(DumpDebugLog());
  ASSERT_TRUE(platform::ReadWholeFile(file, content));
  EXPECT_EQ(content, "2");
}

// The position is scaled to the new maximum and rounded up: 1 of 3 becomes 10/3 = 3.33 -> 4, while
// 5 of 4 scaled to 3 is 3.75 and is clamped to 3.
TEST(CarriedProgress, NeverShowsLessThanTheOldBar) {
  struct Case {
    int position, oldMax, newMax, expected;
  } cases[] = {
      {2, 12, 12, 2}, {2, 4, 12, 6}, {1, 3, 10, 4},  // rounded up, never down
      {0, 12, 9, 0},  {5, 4, 3, 3},  {3, 0, 9, 0},   // past the end is clamped; no old bar is nothing done
  };
  for (const Case& c : cases)
    EXPECT_EQ(CarriedProgress(c.position, c.oldMax, c.newMax), c.expected)
        << c.position << "/" << c.oldMax << " -> /" << c.newMax;
}

}  // namespace
