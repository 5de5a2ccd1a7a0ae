#include "browser/file_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brand/brand_block.h"
#include "testing/forwarding_dos_test_support.h"
#include "testing/temp_drive_test_support.h"

namespace quirval::browser {

using brand::BrandTarget;
using brand::kBrandMarkerLength;
using fileops::CopyFile;
using fileops::FileFailure;
using fileops::FileStep;
using fileops::FileWork;
namespace {

using testing_support::TempDrives;

// A message line that writes down what it is told, in order: "clear",
// "col:attr:text", "beep", "wait n".
class RecordingLine : public MessageLine {
 public:
  void Clear() override { events.push_back("clear"); }
  void Show(int column, std::string_view text, uint8_t attr) override {
    events.push_back(std::to_string(column) + ":" + std::to_string(attr) + ":" + std::string(text));
  }
  void Beep() override { events.push_back("beep"); }
  void WaitTicks(uint32_t ticks) override { events.push_back("wait " + std::to_string(ticks)); }
  bool EscPending() override { return false; }
  int64_t FreeMemoryBytes() override { return 400000; }
  uint64_t Milliseconds() override { return 0; }

  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

// Every failure the work can tell, as the listing shows it (attribute 79 is
// 0x4F): the text, the bell, two seconds after a copy and one otherwise.
TEST(FileMessagePrinterTest, ShowsEachFailureWithItsTextBellAndWait) {
  struct Case {
    FileWork work;
    FileFailure failure;
    Events shown;
  };
  const Case cases[] = {
      {FileWork::kCopy, {FileStep::kOpen, 258, false},
       {"clear", "2:79:OCLOG 024 Error: 258 occured in copying files!", "beep", "wait 36"}},
      {FileWork::kCopy, {FileStep::kCancel, 499, true},
       {"clear", "2:79:OCLOG 024 Error: 499 occured in copying files!", "55:79:Removing Temp file!", "beep",
        "wait 36"}},
      {FileWork::kCopy, {FileStep::kNoRoom, 10, true},
       {"clear", "2:79:Disk FULL!", "55:79:Removing Temp file!", "beep", "wait 36"}},
      {FileWork::kBrand, {FileStep::kNoRoom, 10, false}, {"clear", "2:79:Disk FULL!", "beep", "wait 18"}},
      // A device's write fault is code 10 too, and shows the same.
      {FileWork::kBrand, {FileStep::kWrite, 10, false}, {"clear", "2:79:Disk FULL!", "beep", "wait 18"}},
      {FileWork::kBrand, {FileStep::kLengthCheck, 501, false},
       {"clear", "2:79:OCLOG 023 Error: 501 occured in BRANDING files!", "beep", "wait 18"}},
      {FileWork::kBrand, {FileStep::kTimeRestore, 5, false},
       {"clear", "2:79:OCLOG 031 Error: 5 occured in resetting file date/time!", "beep", "wait 18"}},
      // Unbrand has no words of its own for a full disk.
      {FileWork::kUnbrand, {FileStep::kNoRoom, 10, false},
       {"clear", "2:79:OCLOG 034 Error: 10 occured in UNBRANDING files!", "beep", "wait 18"}},
      {FileWork::kUnbrand, {FileStep::kTimeRestore, 5, false},
       {"clear", "2:79:OCLOG 031 Error: 5 occured in resetting file date/time!", "beep", "wait 18"}},
      // A negative code has no leading space.
      {FileWork::kCopy, {FileStep::kCopy, -1, false},
       {"clear", "2:79:OCLOG 024 Error:-1 occured in copying files!", "beep", "wait 36"}},
  };
  for (const Case& c : cases) {
    RecordingLine line;
    FileMessagePrinter printer(line);
    printer.SetAlertAttr(0x4F);
    printer.Failed(c.work, c.failure);
    EXPECT_EQ(line.events, c.shown) << c.shown[1];
  }
}

TEST(FileMessagePrinterTest, WaitSecondsCountsTicks) {
  const std::pair<int, uint32_t> cases[] = {{0, 0}, {1, 18}, {2, 36}, {5, 91}, {10, 182}};
  for (const auto& [seconds, ticks] : cases) {
    RecordingLine line;
    WaitSeconds(line, seconds);
    EXPECT_EQ(line.events, ticks == 0 ? Events{} : Events{"wait " + std::to_string(ticks)}) << seconds;
  }
}

// The file services on a message line: the messages in the colour given,
// as the listing's copy, brand and unbrand show them.
class FileMessageAdaptersTest : public ::testing::Test {
 protected:
  FileMessageAdaptersTest() : drives("filemsgs"), files(drives.Files(), line) {}

  // P.EXE of 100 bytes as the listing has it: unbranded, listed at noon.
  BrandTarget ListedProgram() const {
    BrandTarget target;
    target.directory = "C:\\";
    target.name = "P.EXE";
    target.size = 100;
    target.brandPos = 101;
    target.timeText = "12:00:00";
    target.dateText = "01/02/99";
    return target;
  }
  static std::string Block() {
    const std::string block = std::string(kBrandMarkerLength, 'm') + std::string(31, 'b');
    EXPECT_EQ(block.size(), 40u);
    return block;
  }

  TempDrives drives;
  RecordingLine line;
  MessageLineFiles files;
  std::vector<uint16_t> buffer;
};

TEST_F(FileMessageAdaptersTest, ACopyShowsOnlyItsFailureInTheColourSet) {
  TempDrives::Write(drives.C("A.DAT"), "abc");
  std::filesystem::create_directory(drives.C("OUT"));
  files.printer.SetAlertAttr(0x1E);
  EXPECT_EQ(CopyFile(files.ctx, "C:\\A.DAT", "C:\\OUT\\A.DAT", 100, false, buffer).code, 0);
  EXPECT_EQ(TempDrives::Content(drives.C("OUT/A.DAT")), "abc");
  EXPECT_TRUE(line.events.empty());

  EXPECT_EQ(CopyFile(files.ctx, "C:\\NONE.DAT", "C:\\OUT\\A.DAT", 100, false, buffer).code, 258);
  EXPECT_EQ(line.events, (Events{"clear", "2:30:OCLOG 024 Error: 258 occured in copying files!", "beep", "wait 36"}));
}

TEST_F(FileMessageAdaptersTest, ABrandOnAFullDiskSaysSoAndLeavesTheFile) {
  TempDrives::Write(drives.C("P.EXE"), std::string(100, 'p'));
  testing_support::FillingDisk disk(drives.Files(), 25);
  MessageLineFiles full(disk, line);
  BrandTarget target = ListedProgram();
  EXPECT_FALSE(BrandFile(full, target, Block(), 0x4F));
  EXPECT_EQ(TempDrives::Content(drives.C("P.EXE")), std::string(100, 'p'));
  EXPECT_EQ(line.events, (Events{"clear", "2:79:Disk FULL!", "beep", "wait 18", "clear"}));
}

// A failed brand leaves the message line blank after its message; a done
// one says nothing. An unbrand's failure stays shown.
TEST_F(FileMessageAdaptersTest, BrandAndUnbrandShowOnlyFailures) {
  TempDrives::Write(drives.C("P.EXE"), std::string(100, 'p'));
  BrandTarget target = ListedProgram();
  const std::string block = Block();
  BrandTarget grown = target;
  grown.brandPos = 90;  // the listing says 89 bytes: the file is longer now
  EXPECT_FALSE(BrandFile(files, grown, block, 0x4F));
  EXPECT_EQ(line.events,
            (Events{"clear", "2:79:OCLOG 023 Error: 501 occured in BRANDING files!", "beep", "wait 18", "clear"}));

  line.events.clear();
  BrandTarget gone = target;
  gone.name = "GONE.EXE";
  gone.brandState = 'Y';
  EXPECT_FALSE(UnbrandFile(files, gone, 0x4F));
  EXPECT_EQ(line.events,
            (Events{"clear", "2:79:OCLOG 034 Error: 258 occured in UNBRANDING files!", "beep", "wait 18"}));

  line.events.clear();
  EXPECT_TRUE(BrandFile(files, target, block, 0x4F));
  EXPECT_EQ(target.size, 140);
  EXPECT_TRUE(line.events.empty());
}

}  // namespace
}  // namespace quirval::browser
