/*
 * Emulates an expanded-memory driver over a pool of 16 KB pages. Allocate gives a handle the
 * lowest free pool pages, Map points one of four windows at one of that handle's logical pages,
 * and Release returns the pages and clears the windows onto them. LookThrough creates a pool
 * page's memory the first time a window onto it is looked at, and release drops it again, so each
 * fresh page reads as E5h bytes. Every driver function answers 80h when the configured size holds
 * no whole page.
 */
#include "dos/ems.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace quirval::dos {

namespace {
// Freshly allocated pages hold leftovers, as on the PC.
constexpr uint8_t kLeftoverByte = 0xE5;
}  // namespace

Ems::Ems(const EmsConfig& config)
    : present_(config.kilobytes / 16 > 0), config_(config), unmapped_(kEmsPageBytes, 0xFF) {
  const uint32_t pages = std::min(config.kilobytes, kEmsMaxKilobytes) / 16;
  pool_.resize(pages);
  poolUsed_.assign(pages, false);
  freePages_ = static_cast<uint16_t>(pages);
  // There is one entry more than handles, so numbers 1 to handles index directly. Entry 0 is
  // marked open, and Allocate and OpenHandles both start their scans at 1.
  handles_.resize(static_cast<size_t>(config.handles) + 1);
  handles_[0].open = true;  // the system's handle, with no pages
}

EmsConfig Ems::ConfigFromEnvironment() {
  EmsConfig config;
  const char* text = std::getenv("QUIRVAL_EMS_KB");
  if (text == nullptr || *text == '\0') return config;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // Trailing text or a leading minus sign leaves the default size; strtoul would otherwise accept
  // "-1" as a huge value.
  if (end == text || *end != '\0' || text[0] == '-') return config;
  config.kilobytes = static_cast<uint32_t>(std::min<unsigned long>(value, kEmsMaxKilobytes));
  return config;
}

uint8_t Ems::Status() const {
  if (!present_) return kEmsInternalError;
  return config_.status;
}

uint8_t Ems::PageFrame(uint16_t& segment) const {
  if (!present_) return kEmsInternalError;
  segment = kEmsPageFrameSegment;
  return kEmsOk;
}

uint8_t Ems::PageCounts(uint16_t& freePages, uint16_t& totalPages) const {
  if (!present_) return kEmsInternalError;
  freePages = freePages_;
  totalPages = static_cast<uint16_t>(poolUsed_.size());
  return kEmsOk;
}

uint8_t Ems::Allocate(uint16_t pages, uint16_t& handle) {
  if (!present_) return kEmsInternalError;
  if (pages == 0) return kEmsZeroPages;
  if (pages > poolUsed_.size()) return kEmsMoreThanTotal;
  if (pages > freePages_) return kEmsMoreThanFree;
  auto slot = std::find_if(handles_.begin() + 1, handles_.end(), [](const Handle& h) { return !h.open; });
  if (slot == handles_.end()) return kEmsNoMoreHandles;
  slot->open = true;
  slot->pages.clear();
  // Takes the lowest-numbered free pool pages in order; the loop ends because pages <= freePages_
  // was already checked.
  for (uint16_t page = 0; slot->pages.size() < pages; ++page) {
    if (poolUsed_[page]) continue;
    poolUsed_[page] = true;
    slot->pages.push_back(page);
  }
  freePages_ = static_cast<uint16_t>(freePages_ - pages);
  handle = static_cast<uint16_t>(slot - handles_.begin());
  return kEmsOk;
}

uint8_t Ems::Map(uint8_t physicalPage, uint16_t logicalPage, uint16_t handle) {
  if (!present_) return kEmsInternalError;
  // The handle is checked before the unmap request, so unmapping with a bad or closed handle fails
  // with 83h.
  if (handle == 0 || handle >= handles_.size() || !handles_[handle].open) return kEmsInvalidHandle;
  if (physicalPage >= kEmsPhysicalPages) return kEmsPhysicalPageOutOfRange;
  Window& window = windows_[physicalPage];
  if (logicalPage == kEmsUnmapPage) {
    window = Window{};
    return kEmsOk;
  }
  const Handle& owner = handles_[handle];
  if (logicalPage >= owner.pages.size()) return kEmsLogicalPageOutOfRange;
  const uint16_t poolPage = owner.pages[logicalPage];
  // A page that already holds memory is shown without a further look-up.
  window = Window{true, handle, logicalPage, poolPage, pool_[poolPage].get()};
  return kEmsOk;
}

uint8_t Ems::Release(uint16_t handle) {
  if (!present_) return kEmsInternalError;
  if (handle == 0 || handle >= handles_.size() || !handles_[handle].open) return kEmsInvalidHandle;
  Handle& owner = handles_[handle];
  for (uint16_t page : owner.pages) {
    poolUsed_[page] = false;
    pool_[page].reset();  // the next owner finds leftovers again
  }
  freePages_ = static_cast<uint16_t>(freePages_ + owner.pages.size());
  owner = Handle{};
  // A window onto a released page shows nothing any more.
  for (Window& window : windows_) {
    // Clearing these windows also drops their memory pointers, which would otherwise point at the
    // pool memory just freed.
    if (window.mapped && window.handle == handle) window = Window{};
  }
  return kEmsOk;
}

uint8_t Ems::Version(uint8_t& version) const {
  if (!present_) return kEmsInternalError;
  version = config_.version;
  return kEmsOk;
}

uint8_t* Ems::LookThrough(int physicalPage) {
  if (physicalPage < 0 || physicalPage >= kEmsPhysicalPages || !windows_[physicalPage].mapped) {
    // The buffer is refilled on every call, so anything a caller wrote through an unmapped window
    // is gone the next time.
    std::fill(unmapped_.begin(), unmapped_.end(), 0xFF);
    return unmapped_.data();
  }
  Window& window = windows_[physicalPage];
  // The pointer is kept in the window so later PhysicalPage calls return it without a look-up.
  window.memory = PoolPage(window.poolPage);
  return window.memory;
}

uint8_t* Ems::PoolPage(uint16_t page) {
  std::unique_ptr<uint8_t[]>& memory = pool_[page];
  if (!memory) {
    memory.reset(new uint8_t[kEmsPageBytes]);
    std::memset(memory.get(), kLeftoverByte, kEmsPageBytes);
  }
  return memory.get();
}

int Ems::ResidentPages() const {
  return static_cast<int>(std::count_if(pool_.begin(), pool_.end(), [](const auto& page) { return page != nullptr; }));
}

bool Ems::MappedAt(int physicalPage, uint16_t& handle, uint16_t& logicalPage) const {
  if (physicalPage < 0 || physicalPage >= kEmsPhysicalPages || !windows_[physicalPage].mapped) return false;
  handle = windows_[physicalPage].handle;
  logicalPage = windows_[physicalPage].logicalPage;
  return true;
}

int Ems::OpenHandles() const {
  return static_cast<int>(std::count_if(handles_.begin() + 1, handles_.end(), [](const Handle& h) { return h.open; }));
}

}  // namespace quirval::dos
