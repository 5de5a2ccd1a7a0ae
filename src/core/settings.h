// The program-wide settings and the colour scheme: one instance for the
// whole run, created by the entry and handed by reference to every part of
// the program that reads or changes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quirval {

// Text-mode attribute bytes of every screen the program draws.
struct ColourScheme {
  uint8_t NormalAttr;
  uint8_t AlertAttr;
  uint8_t TaggedAttr;
  uint8_t BlinkAlertAttr;
  uint8_t HeadAttr;
  uint8_t TitleAttr;
  uint8_t PanelAttr;
  uint8_t BoxAttr;
  uint8_t WorkingAttr;
  uint8_t TreeAttr;
  uint8_t ProgressAttr;
};

extern const ColourScheme kColourScheme;
extern const ColourScheme kMonoScheme;


struct Settings {
  std::string CurrentDrive;          // one letter, empty until known
  std::string CurrentDirectory;      // "C:\WORK\" with trailing backslash
  std::string ScanPath;              // directory the next scan reads
  std::string MaskName = "*";
  std::string MaskExt = "*";
  uint16_t NoRecursion = 1;
  uint16_t BrandedOnly = 0;
  uint16_t BrandableOnly = 0;
  uint16_t EmsRequested = 0;
  uint16_t MaxFileRecords = 2000;
  int16_t FileCount = 0;
  uint16_t DirRecordCount = 0;
  // Directories of the drive the tree could not hold (its array was full):
  // the tree says so. DirLeftOutAtLeast: the count was cut short, there
  // are more.
  int64_t DirLeftOut = 0;
  bool DirLeftOutAtLeast = false;
  std::string VolumeLabel;
  int32_t BytesFree = 0;
  int32_t BytesTotal = 0;
  uint16_t VolumeInfoElsewhere = 0;
  std::string BrandText = std::string(31, ' ');  // the dialogs' kBrandTextLength
  std::string CommandLineText;       // the command tail the run started with
  std::string Password;
  // The master password of the brand lock, from QUIRVAL_MASTER_PASSWORD;
  // empty means there is none.
  std::string MasterPassword;
  uint16_t ScrambleBase = 42;  // the brand code's kDefaultScrambleBase
  int16_t FileOffset = 0;  // -99 to 999
  uint16_t MouseButtonCount = 0;
  uint16_t TreeMouse = 0;
  int32_t ReservedBytes = 0;
  uint16_t LastError = 0;
  // The last error number the listing showed (0: none yet), for key L to
  // tell what it stood for: the host's errno and the host path it was
  // about when the host gave an account of it (HostErrno 0: none), else
  // what the number means; and whether L has told it since it was shown.
  struct ShownError {
    int Number = 0;
    int HostErrno = 0;
    std::string HostPath;
    std::string Meaning;
    bool Told = false;
  } LastShownError;
  std::vector<uint16_t> CopyBuffer;
  bool MonoDisplay = false;          // the colour scheme is the mono column
  ColourScheme Colours = kColourScheme;
};

}  // namespace quirval
