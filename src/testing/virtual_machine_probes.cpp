/*
 * Supplies test-settable probe answers that start as the emulated machine's: two diskettes, a
 * coprocessor, its CMOS and colour VGA answers. The colour text buffer word at offset 0x0FA0
 * answers the memory probe. MatchDisplay moves those answers to another display, and OutPort
 * writing 1 to the Hercules port lets answersAfterConfig answer too.
 */
#include "testing/virtual_machine_probes.h"

namespace quirval::testing_support {

namespace {

constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;

// Real-mode address: B800:0FA0 gives 0xB8000 + 0xFA0 = 0xB8FA0.
uint32_t Linear(uint16_t segment, uint16_t offset) {
  return static_cast<uint32_t>(segment) * 16 + offset;
}

}  // namespace

VirtualMachineProbes::VirtualMachineProbes() {
  machine::EquipmentFigures figures;
  figures.diskettes = 2;
  figures.coprocessor = true;
  equipment = machine::EquipmentWordOf(figures);
  cmos = machine::EmulatedCmos({2, 1, true, extendedKilobytes});
  video = machine::VgaAnswers(true);
  answering.insert(Linear(kColourSegment, 0x0FA0));
}

void VirtualMachineProbes::MatchDisplay(uint16_t machineEquipment) {
  // Video bits 4–5 equal to 3 mean monochrome; any other value counts as colour.
  const bool colour = ((machineEquipment >> 4) & 3) != 3;
  // Only the video bits are taken; the other equipment bits stay as they were.
  equipment = static_cast<uint16_t>((equipment & ~0x30) | (machineEquipment & 0x30));
  video = machine::VgaAnswers(colour);
  answering.erase(Linear(kColourSegment, 0x0FA0));
  answering.erase(Linear(kMonoSegment, 0x0FA0));
  answering.insert(Linear(colour ? kColourSegment : kMonoSegment, 0x0FA0));
}

bool VirtualMachineProbes::VideoMemoryAnswers(uint16_t segment, uint16_t offset) {
  const uint32_t address = Linear(segment, offset);
  return answering.count(address) != 0 || (configWritten && answersAfterConfig.count(address) != 0);
}

uint8_t VirtualMachineProbes::InPort(uint16_t port) {
  // Any port but the monochrome status port reads 0xFF.
  if (port != machine::kMonochromeStatusPort) return 0xFF;
  ++statusReads;
  // A moving retrace bit flips on every read.
  return retraceMoves && (statusReads & 1) != 0 ? 0x80 : 0x00;
}

void VirtualMachineProbes::OutPort(uint16_t port, uint8_t value) {
  if (port == machine::kHerculesConfigPort && value == 1) configWritten = true;
}

}  // namespace quirval::testing_support
