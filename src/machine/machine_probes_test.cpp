/*
 * Checks LinuxMachineProbes against made-up /proc and /sys trees written to a temporary directory,
 * one per case, so each probe object reads only that tree. The tests cover part counting, the
 * processor class and coprocessor from cpuinfo, the BIOS date and its fallback, and a tree with no
 * parts. They also read today's date and the free stack from the running system.
 */
#include "machine/machine_probes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/test_machine.h"
#include "testing/temp_drive_test_support.h"

namespace quirval::machine {
namespace {

namespace fs = std::filesystem;

// A small /proc and /sys of a machine made up for the test.
class FakeSystemTree {
 public:
  FakeSystemTree() {
    // Each tree gets its own directory, which the destructor removes even when a test fails.
    root_ = testing_support::UniqueTempDirectory("probes");
    fs::create_directories(root_);
  }
  ~FakeSystemTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void Write(const std::string& relative, const std::string& content) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << content;
  }
  void Directory(const std::string& relative) { fs::create_directories(root_ / relative); }
  std::string Root() const { return root_.string(); }

 private:
  fs::path root_;
};

// Two processors; only the first one's family (6) and flags are read, giving class 5 and a
// coprocessor.
const char* const kX86CpuInfo =
    "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
    "flags\t\t: fpu vme de pse tsc\n\nprocessor\t: 1\nvendor_id\t: GenuineIntel\n";
// No vendor_id line, so class 6; "fp" in Features marks a coprocessor.
const char* const kArmCpuInfo =
    "processor\t: 0\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd evtstrm\nCPU implementer\t: 0x41\n";

TEST(LinuxMachineProbesTest, PartsFromProcAndSys) {
  FakeSystemTree tree;
  tree.Write("proc/cpuinfo", kX86CpuInfo);
  tree.Write("proc/meminfo", "MemTotal:       16318480 kB\nMemFree:         1000 kB\n");
  tree.Write("sys/class/tty/ttyS0/type", "4\n");  // a 16550A
  tree.Write("sys/class/tty/ttyS1/type", "0\n");  // no UART behind it
  tree.Write("sys/class/tty/ttyS2/type", "4\n");
  // tty1 lacks the "ttyS" prefix, so only ttyS0 and ttyS2 count as serial ports.
  tree.Write("sys/class/tty/tty1/type", "4\n");   // not a serial port
  tree.Directory("proc/sys/dev/parport/parport0");
  // "default" has no number, so one parallel port is counted.
  tree.Directory("proc/sys/dev/parport/default");
  tree.Directory("sys/block/fd0");
  tree.Write("sys/block/sda/removable", "0\n");
  tree.Directory("sys/block/sda/device");
  tree.Write("sys/block/sdb/removable", "1\n");   // a memory stick
  tree.Directory("sys/block/sdb/device");
  // No device entry behind it, so loop0 is not a disk. sdb is removable and sr0 is skipped by
  // name, leaving sda and nvme0n1.
  tree.Write("sys/block/loop0/removable", "0\n"); // no device behind it
  tree.Write("sys/block/nvme0n1/removable", "0\n");
  tree.Directory("sys/block/nvme0n1/device");
  tree.Write("sys/block/sr0/removable", "0\n");
  tree.Directory("sys/block/sr0/device");
  tree.Write("sys/class/dmi/id/bios_date", "07/23/2024\n");

  testing_support::TestMachine pc;
  LinuxMachineProbes probes(pc, tree.Root());
  const auto& parts = probes.Found();
  EXPECT_EQ(2, parts.serialPorts);
  EXPECT_EQ(1, parts.parallelPorts);
  EXPECT_EQ(1, parts.diskettes);
  EXPECT_EQ(2, parts.disks);
  EXPECT_TRUE(parts.coprocessor);
  EXPECT_EQ(5, parts.processorClass);
  // 16317456 KB is far past 0xFFFF, which is why the CMOS pair below reads full.
  EXPECT_EQ(16318480 - 1024, parts.extendedKilobytes);

  // Equipment word: one parallel port, two serial, one diskette drive,
  // coprocessor, and the colour display of the machine.
  EXPECT_EQ(0x4000 | 0x0400 | 0x0001 | 0x0002 | 0x0020, probes.EquipmentWord());
  EXPECT_EQ("07/23/24", probes.BiosDate());
  // One 1.44 MB drive shows as type 4 in the high nibble.
  EXPECT_EQ(0x40, probes.Cmos(0x10));
  // Two disks fill both nibbles with Fh, pointing at 19h and 1Ah.
  EXPECT_EQ(0xFF, probes.Cmos(0x12));
  EXPECT_EQ(kUserDiskType, probes.Cmos(0x19));
  EXPECT_EQ(kUserDiskType, probes.Cmos(0x1A));
  // Coprocessor bit plus one diskette present (count minus one is 0).
  EXPECT_EQ(0x03, probes.Cmos(0x14));
  EXPECT_EQ(640, probes.Cmos(0x15) + 256 * probes.Cmos(0x16));
  EXPECT_EQ(0xFFFF, probes.Cmos(0x17) + 256 * probes.Cmos(0x18));  // the register pair is full
  EXPECT_EQ(kEmulatedModelByte, probes.ModelByte());
  uint8_t major = 0, minor = 9;
  probes.DosVersion(major, minor);
  EXPECT_EQ(5, major);
  EXPECT_EQ(0, minor);
}

TEST(LinuxMachineProbesTest, ProcessorClassFromCpuInfo) {
  const struct {
    const char* name;
    std::string cpuinfo;
    int processorClass;
    bool coprocessor;
  } cases[] = {
      {"x86-64", kX86CpuInfo, 5, true},
      {"80386", "vendor_id\t: GenuineIntel\ncpu family\t: 3\nflags\t\t: vme\n", 4, false},
      {"80486", "vendor_id\t: GenuineIntel\ncpu family\t: 4\nflags\t\t: fpu\n", 5, true},
      {"ARM", kArmCpuInfo, 6, true},
      {"nothing readable", "", 6, false},
  };
  for (const auto& each : cases) {
    FakeSystemTree tree;
    tree.Write("proc/cpuinfo", each.cpuinfo);
    testing_support::TestMachine pc;
    LinuxMachineProbes probes(pc, tree.Root());
    EXPECT_EQ(each.processorClass, probes.ProcessorClass()) << each.name;
    EXPECT_EQ(each.coprocessor, probes.Found().coprocessor) << each.name;
  }
}

TEST(LinuxMachineProbesTest, BiosDateFallsBackToTheEmulatedOne) {
  // Each input fails a different check: no file at all, the wrong separators, a two-digit year,
  // non-digits, and text after the date.
  for (const char* firmware : {"", "2024-07-23", "07/23/24", "ab/cd/efgh", "07/23/2024 junk"}) {
    FakeSystemTree tree;
    if (*firmware != '\0') tree.Write("sys/class/dmi/id/bios_date", firmware);
    testing_support::TestMachine pc;
    LinuxMachineProbes probes(pc, tree.Root());
    EXPECT_EQ(kEmulatedBiosDate, probes.BiosDate()) << firmware;
  }
}

TEST(LinuxMachineProbesTest, AnEmptyTreeIsAMachineWithoutParts) {
  FakeSystemTree tree;
  // A monochrome machine, so the probes should answer as a monochrome VGA.
  testing_support::TestMachine pc({.colour = false});
  LinuxMachineProbes probes(pc, tree.Root());
  // Video bits 3 and no parts counted from the empty tree.
  EXPECT_EQ(0x0030, probes.EquipmentWord());  // only the monochrome display
  EXPECT_EQ(0, probes.ExtendedKilobytes());
  EXPECT_EQ(0x00, probes.Cmos(0x10));
  EXPECT_EQ(0x00, probes.Cmos(0x12));
  // A monochrome VGA: mode 7 and the monochrome text buffer.
  EXPECT_EQ(7, probes.VideoBios().mode);
  EXPECT_EQ(7, probes.VideoBios().activeDisplay);
  // Only the monochrome segment answers; the offset plays no part.
  EXPECT_TRUE(probes.VideoMemoryAnswers(0xB000, 0x0FA0));
  EXPECT_FALSE(probes.VideoMemoryAnswers(0xB800, 0x0FA0));
}

TEST(LinuxMachineProbesTest, TodayAndFreeStackOfTheRunningSystem) {
  testing_support::TestMachine pc;
  // The default root "/" reads the real system.
  LinuxMachineProbes probes(pc);
  const DosDateReading date = probes.Today();
  EXPECT_GE(date.year, 2024);
  EXPECT_GE(date.month, 1);
  EXPECT_LE(date.month, 12);
  EXPECT_GE(date.day, 1);
  EXPECT_LE(date.day, 31);
  EXPECT_LE(date.weekday, 6);
  // The running test thread must have more than a page of stack left below this call.
  EXPECT_GT(probes.FreeStackBytes(), 4096);
}

}  // namespace
}  // namespace quirval::machine
