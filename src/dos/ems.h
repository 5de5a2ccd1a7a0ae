// Expanded memory: an emulated LIM EMS 4.0 driver. A pool of 16 KB logical
// pages is handed out to handles; four physical pages at the page frame
// (segment D000h) are windows onto whichever logical pages are mapped
// there. Mapping never copies: two windows on the same logical page show
// the same bytes, exactly as on the PC. A pool page takes real memory only
// when a window first shows it, so pages nobody looks at cost nothing.
//
// Every function answers the driver's status byte (what AH holds): 0 for
// success, otherwise one of EmsError.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quirval::dos {

constexpr uint32_t kEmsPageBytes = 16384;
constexpr int kEmsPhysicalPages = 4;
constexpr uint16_t kEmsPageFrameSegment = 0xD000;
constexpr uint32_t kEmsDefaultKilobytes = 2048;
constexpr uint32_t kEmsMaxKilobytes = 32768;
constexpr uint16_t kEmsUnmapPage = 0xFFFF;

enum EmsError : uint8_t {
  kEmsOk = 0,
  kEmsInternalError = 0x80,
  kEmsInvalidHandle = 0x83,
  kEmsNoMoreHandles = 0x85,
  kEmsMoreThanTotal = 0x87,
  kEmsMoreThanFree = 0x88,
  kEmsZeroPages = 0x89,
  kEmsLogicalPageOutOfRange = 0x8A,
  kEmsPhysicalPageOutOfRange = 0x8B,
};

struct EmsConfig {
  uint32_t kilobytes = kEmsDefaultKilobytes;  // 0: no driver installed
  uint8_t version = 0x40;     // function 46h: major in the high, minor in the low nibble
  uint8_t status = kEmsOk;    // what function 40h answers
  uint16_t handles = 255;     // handles the driver can hand out (1..handles)
};

class Ems {
 public:
  explicit Ems(const EmsConfig& config = EmsConfig{});

  // QUIRVAL_EMS_KB (KB, rounded down to whole pages, at most 32 MB; 0: no
  // driver); the default when unset or not a number.
  static EmsConfig ConfigFromEnvironment();

  // The device "EMMXXXX0" opens and answers the output-status query.
  bool DevicePresent() const { return present_; }

  uint8_t Status() const;                                        // 40h
  uint8_t PageFrame(uint16_t& segment) const;                    // 41h
  uint8_t PageCounts(uint16_t& freePages, uint16_t& totalPages) const;  // 42h
  uint8_t Allocate(uint16_t pages, uint16_t& handle);            // 43h
  // 44h: logical page kEmsUnmapPage unmaps the physical page.
  uint8_t Map(uint8_t physicalPage, uint16_t logicalPage, uint16_t handle);
  uint8_t Release(uint16_t handle);                              // 45h
  uint8_t Version(uint8_t& version) const;                       // 46h

  // The 16 KB window of a physical page (0..3): the mapped logical page's
  // bytes, or a page of FFh bytes that ignores writes when nothing is
  // mapped there. The first look at a freshly allocated page gives it its
  // memory, holding the leftovers every fresh page reads.
  uint8_t* PhysicalPage(int physicalPage) {
    // A window keeps its page's memory once it has been looked at: the
    // record store asks for it several times per record.
    if (physicalPage >= 0 && physicalPage < kEmsPhysicalPages && windows_[physicalPage].memory != nullptr) {
      return windows_[physicalPage].memory;
    }
    return LookThrough(physicalPage);
  }
  // Which logical page of which handle a physical page shows; false when
  // none.
  bool MappedAt(int physicalPage, uint16_t& handle, uint16_t& logicalPage) const;
  // Whether a physical page (0..3) shows that logical page of that handle
  // now: asked before every record is stored, so it is answered inline.
  bool Shows(int physicalPage, uint16_t handle, uint16_t logicalPage) const {
    if (physicalPage < 0 || physicalPage >= kEmsPhysicalPages) return false;
    const Window& window = windows_[physicalPage];
    return window.mapped && window.handle == handle && window.logicalPage == logicalPage;
  }
  int OpenHandles() const;
  // Pool pages holding real memory now.
  int ResidentPages() const;

 private:
  struct Handle {
    bool open = false;
    std::vector<uint16_t> pages;  // pool page of every logical page
  };
  struct Window {
    bool mapped = false;
    uint16_t handle = 0;
    uint16_t logicalPage = 0;
    uint16_t poolPage = 0;
    uint8_t* memory = nullptr;  // the pool page's, once looked through
  };

  bool present_;
  EmsConfig config_;
  uint8_t* PoolPage(uint16_t page);
  uint8_t* LookThrough(int physicalPage);

  // Memory of every pool page; empty until a window first shows the page,
  // and emptied again when its handle is released.
  std::vector<std::unique_ptr<uint8_t[]>> pool_;
  std::vector<bool> poolUsed_;
  uint16_t freePages_;
  std::vector<Handle> handles_;  // index = handle number; 0 is the system's
  Window windows_[kEmsPhysicalPages];
  std::vector<uint8_t> unmapped_;
};

}  // namespace quirval::dos
