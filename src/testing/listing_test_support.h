// A listing of C:\WORK for the commands of the browser to work on, without
// the browser loop: the record arrays reserved, the files written to a
// temporary drive and their records in the file array, and DOS services
// over the drive that a test may make fail or answer otherwise.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "browser/browser_state.h"
#include "catalogue/memory_reservation.h"
#include "catalogue/record_codec.h"
#include "catalogue/record_store.h"
#include "catalogue/records.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"
#include "testing/forwarding_dos_test_support.h"
#include "testing/temp_drive_test_support.h"
#include "testing/test_machine.h"

namespace quirval::testing_support {

// The drive's services, with what a test changes: directory searches that
// fail with a read fault, and the host's account of the last failure.
class ListingDos : public ForwardingDos {
 public:
  using ForwardingDos::ForwardingDos;
  dos::DosStatus FindFirst(std::string_view pattern, uint8_t attributes, dos::DosSearch& search) override {
    if (failSearches) return dos::DosStatus::Device(dos::kDeviceReadFault);
    return ForwardingDos::FindFirst(pattern, attributes, search);
  }
  dos::DosStatus Rename(std::string_view from, std::string_view to) override {
    const dos::DosStatus status = ForwardingDos::Rename(from, to);
    if (onRename) onRename(status);
    return status;
  }
  dos::HostErrorInfo LastHostError() const override {
    return hostError.errnoValue != 0 ? hostError : ForwardingDos::LastHostError();
  }

  bool failSearches = false;
  // Told after every rename with its status (to set hostError, say).
  std::function<void(const dos::DosStatus&)> onRename;
  // When errnoValue is not 0: what LastHostError answers.
  dos::HostErrorInfo hostError;
};

class ListingRig {
 public:
  explicit ListingRig(const std::string& tag) : drives(tag), dos(drives.Files()) {
    ready = catalogue::ReserveArrayMemory(memory, ems, store, false).Ok();
    session.currentDrive = "C";
    session.drive.currentDirectory = "C:\\WORK\\";
    std::filesystem::create_directory(drives.C("WORK"));
  }

  // A file of C:\WORK under its host name, listed under dosName (the host
  // name itself when empty) in state brandState. False (ready too) when
  // the record could not be stored.
  bool AddFile(const std::string& hostName, const std::string& content, const std::string& dosName = "",
               catalogue::BrandState brandState = catalogue::BrandState::kNone, uint8_t attributes = 0) {
    TempDrives::Write(drives.C("WORK/" + hostName), content);
    catalogue::FileRow row;
    row.name = dosName.empty() ? hostName : dosName;
    row.size = content.size();
    row.brandPosition = row.size + 1;
    row.brandState = brandState;
    row.date = {3, 15, 1994};
    row.time = {10, 20, 30};
    row.attributes = attributes;
    row.dirPath = "C:\\WORK\\";
    std::string record = catalogue::EncodeFileRow(row);
    if (brandState == catalogue::BrandState::kDeleted) catalogue::FileRowEditor(record).MarkDeleted();
    int status = 0;
    store.PutRecord(catalogue::FileArray, session.fileCount + 1, record, status);
    if (status != 0) return ready = false;
    ++session.fileCount;
    return true;
  }

  // The browser's state on the listing, the bar on the first file.
  browser::BrowserState State() {
    browser::BrowserState state(pc, session, options, theme, {store, dos, memory});
    state.visibleRows = session.fileCount < 11 ? session.fileCount : 11;
    state.current = session.fileCount > 0 ? 1 : 0;
    state.record.assign(catalogue::kRecordBufferLength, ' ');
    return state;
  }
  // Tags every file, first to last.
  static void TagAll(browser::BrowserState& state) {
    for (int k = 1; k <= state.FileCount(); ++k) {
      state.tags.Append(k);
      ++state.taggedCount;
    }
  }

  testing_support::TestMachine pc;
  dos::DosMemory memory;
  dos::Ems ems{dos::EmsConfig{}};
  catalogue::RecordStore store{memory, ems};
  TempDrives drives;
  ListingDos dos;
  browser::BrowserSession session;
  browser::RunOptions options;
  browser::Theme theme;
  // The arrays were reserved and every file stored.
  bool ready = false;
};

}  // namespace quirval::testing_support
