// Machine probes for tests: every answer is a field a test can set. By
// default they answer as the emulated machine does.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "machine/machine_probes.h"

namespace quirval::testing_support {

class VirtualMachineProbes : public machine::MachineProbes {
 public:
  VirtualMachineProbes();

  machine::DosDateReading Today() override { return date; }
  void DosVersion(uint8_t& major, uint8_t& minor) override {
    major = dosMajor;
    minor = dosMinor;
  }
  uint16_t EquipmentWord() override { return equipment; }
  uint16_t ConventionalKilobytes() override { return conventionalKilobytes; }
  uint8_t ModelByte() override { return modelByte; }
  std::string BiosDate() override { return biosDate; }
  uint8_t Cmos(uint8_t index) override { return cmos[index & 0x3F]; }
  int32_t ExtendedKilobytes() override { return extendedKilobytes; }
  int ProcessorClass() override { return processorClass; }
  machine::VideoBiosAnswers VideoBios() override { return video; }
  bool VideoMemoryAnswers(uint16_t segment, uint16_t offset) override;
  uint8_t InPort(uint16_t port) override;
  void OutPort(uint16_t port, uint8_t value) override;
  int32_t FreeStackBytes() override { return freeStackBytes; }

  // Takes the display (colour or monochrome) of this equipment word: its
  // video bits, the VGA answers and the text buffer that answers.
  void MatchDisplay(uint16_t machineEquipment);

  // An emulated PC/AT with a VGA on a colour display, DOS 5.0, 640 KB and
  // 1 MB of extended memory, two diskette drives and one disk.
  machine::DosDateReading date{1993, 4, 1, 4};
  uint8_t dosMajor = machine::kEmulatedDosMajor;
  uint8_t dosMinor = machine::kEmulatedDosMinor;
  uint16_t equipment = 0;
  uint16_t conventionalKilobytes = 640;
  uint8_t modelByte = machine::kEmulatedModelByte;
  std::string biosDate = machine::kEmulatedBiosDate;
  machine::CmosRegisters cmos{};
  int32_t extendedKilobytes = 1024;
  int processorClass = 5;
  machine::VideoBiosAnswers video;
  // Video memory words (segment x 16 + offset) that answer the probe;
  // those in answersAfterConfig answer only once 1 has gone to the
  // Hercules configuration port.
  std::set<uint32_t> answering;
  std::set<uint32_t> answersAfterConfig;
  bool retraceMoves = false;  // bit 7 of the status port changes
  int32_t freeStackBytes = 65536;

  int statusReads = 0;
  bool configWritten = false;
};

}  // namespace quirval::testing_support
