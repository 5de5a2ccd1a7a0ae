#include "browser/help_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "machine/keymap.h"
#include "testing/test_machine.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::browser {

using console::MouseReset;
using console::ScreenPrint;
namespace {

using namespace quirval::machine; using namespace quirval::testing_support;

// Fills every row with a marker so that the rows the help must leave alone
// can be checked afterwards.
void FillScreen(Machine& pc) {
  for (int row = 1; row <= 25; ++row) ScreenPrint(pc, std::string(80, '#'), 0, row, 1, 0x17);
}

std::string Trimmed(std::string text) {
  const size_t last = text.find_last_not_of(' ');
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

// Runs the help until the script of keys ends; the screen then holds the
// page that was waiting for the next key.
void ShowPageAfter(TestMachine& pc, int keys, uint16_t mouseFlag) {
  for (int i = 0; i < keys; ++i) pc.host.PushText(" ");
  EXPECT_THROW(ShowHelp(pc, mouseFlag, 2), ScriptEnded);
}

TEST(HelpScreenTest, FirstPageListsTheBrowserKeys) {
  TestMachine pc;
  FillScreen(pc);
  ShowPageAfter(pc, 0, 0);
  EXPECT_EQ("F1  = Unselect all tagged items.", Trimmed(pc.Row(3)));
  EXPECT_EQ("F10 = Change to different Drive and directory.", Trimmed(pc.Row(8)));
  EXPECT_EQ("\x11\xD9  = Tag this file or Untag this file.", Trimmed(pc.Row(12)));
  // Left shows the brand information and Right the DOS path, as the list
  // and the legend behave.
  EXPECT_EQ("\x1B   = Show file(s) brand information.", Trimmed(pc.Row(13)));
  EXPECT_EQ("\x1A   = Show Dos Path for file(s).", Trimmed(pc.Row(14)));
  EXPECT_EQ("R   = Turns recurse searching of sub-directories On/Off, same as /S swtich.",
            Trimmed(pc.Row(18)));
  EXPECT_EQ(std::string(80, ' '), pc.Row(2));
  EXPECT_EQ(std::string(80, ' '), pc.Row(19));
  auto& video = pc.machine.Video();
  EXPECT_EQ(0x07, video.Attr(3, 1));
  EXPECT_EQ(0x00, video.Attr(3, 79));  // the rest of the row stays black on black
  EXPECT_EQ(0x00, video.Attr(2, 1));
}

TEST(HelpScreenTest, SecondPageReplacesTheFirst) {
  TestMachine pc;
  ShowPageAfter(pc, 1, 0);
  EXPECT_EQ("Q   = Quickly re-read current directory.", Trimmed(pc.Row(3)));
  EXPECT_EQ("J   = Adjust the file offeset for reading brand information.", Trimmed(pc.Row(10)));
  EXPECT_EQ("F   = re-Fresh display removing deleted files (ems mode only /e).",
            Trimmed(pc.Row(12)));
  EXPECT_EQ("L   = Show the Linux name of the highlighted file (after an error, its reason).", Trimmed(pc.Row(13)));
  EXPECT_EQ(std::string(80, ' '), pc.Row(14));  // nothing left of page 1
}

TEST(HelpScreenTest, WithoutMouseTwoKeysEndTheHelpAndOnlyTheMiddleIsTouched) {
  TestMachine pc({.colour = true, .mouse = false});
  FillScreen(pc);
  pc.host.PushText("  ");
  ShowHelp(pc, 0, 0);  // a third wait would end the script with an exception
  for (int row = 2; row <= 19; ++row) EXPECT_EQ(std::string(80, ' '), pc.Row(row)) << row;
  EXPECT_EQ(std::string(80, '#'), pc.Row(1));
  for (int row = 20; row <= 25; ++row) EXPECT_EQ(std::string(80, '#'), pc.Row(row)) << row;
  EXPECT_EQ(0x17, pc.machine.Video().Attr(20, 1));
}

TEST(HelpScreenTest, WithMouseThirdPageReportsTheDriver) {
  TestMachine pc;
  ShowPageAfter(pc, 2, 1);
  const char* expected[] = {
      "Mouse driver detected:",
      "",
      "Driver version   : 8.20",
      "IRQ used by mouse: 12",
      "Number of buttons: 2",
      "Mouse type       : PS/2",
      "",
      "Right shift key = Turbo Down arrow",
      "Left  shift key = Turbo Up arrow",
      "Ctrl key        = Turbo Enter key",
  };
  for (int i = 0; i < 10; ++i) EXPECT_EQ(expected[i], Trimmed(pc.Row(3 + i))) << i;
}

// Queued input reaches the machine all at once, so clicks meant for
// separate pages are given one at a time to a help running on its own
// thread, each once the help waits again.
TEST(HelpScreenTest, MouseClicksOfEitherButtonTurnThePages) {
  TestMachine pc;
  uint16_t buttons = 0;
  MouseReset(pc, buttons);
  pc.host.SetInteractive(true);
  std::atomic<bool> finished = false;
  std::thread help([&] {
    try {
      ShowHelp(pc, 1, buttons);
      finished = true;
    } catch (const ScriptEnded&) {
    }
    pc.host.MarkProgramEnded();
  });
  const int clicks[] = {0, 1, 0};
  for (const int button : clicks) {
    pc.host.WaitUntilIdle();
    EXPECT_FALSE(finished);
    pc.host.PushClick(10, 10, button);
  }
  pc.host.WaitUntilIdle();
  pc.host.Close();
  help.join();
  EXPECT_TRUE(finished);
}

TEST(HelpScreenTest, MouseTypeNames) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "Not known"}, {1, "Bus"}, {2, "Serial"}, {3, "Inport"},
      {4, "PS/2"},      {5, "HP"},  {6, "Not known"},
  };
  for (const auto& [type, name] : cases) EXPECT_EQ(name, MouseTypeName(type)) << type;
}

}  // namespace
}  // namespace quirval::browser
