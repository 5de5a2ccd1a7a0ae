// DOS file services that pass every call on to other ones: a test derives
// from it and overrides the calls it wants to fail or watch (a disk that
// fills up, a delete the system refuses).
#pragma once

#include "dos/dos_files.h"

namespace quirval::testing_support {

class ForwardingDos : public platform::DosFiles {
 public:
  explicit ForwardingDos(platform::DosFiles& inner) : inner_(inner) {}

  using DosStatus = platform::DosStatus;
  using DosHandle = platform::DosHandle;

  bool DriveValid(char letter) const override { return inner_.DriveValid(letter); }
  bool DriveRemovable(char letter) const override { return inner_.DriveRemovable(letter); }
  char DefaultDrive() const override { return inner_.DefaultDrive(); }
  DosStatus SetDefaultDrive(char letter) override { return inner_.SetDefaultDrive(letter); }
  DosStatus GetCurrentDirectory(uint8_t drive, std::string& path) override {
    return inner_.GetCurrentDirectory(drive, path);
  }
  DosStatus ChangeDirectory(std::string_view path) override { return inner_.ChangeDirectory(path); }
  DosStatus FindFirst(std::string_view pattern, uint8_t attributes,
                      platform::DosSearch& search) override {
    return inner_.FindFirst(pattern, attributes, search);
  }
  DosStatus FindNext(platform::DosSearch& search) override { return inner_.FindNext(search); }
  DosStatus Create(std::string_view path, uint8_t attributes, DosHandle& handle) override {
    return inner_.Create(path, attributes, handle);
  }
  DosStatus Open(std::string_view path, uint8_t mode, DosHandle& handle) override {
    return inner_.Open(path, mode, handle);
  }
  DosStatus Read(DosHandle handle, void* buffer, uint32_t count, uint32_t& got) override {
    return inner_.Read(handle, buffer, count, got);
  }
  DosStatus ReadAt(DosHandle handle, uint64_t position, void* buffer, uint32_t count, uint32_t& got) override {
    return inner_.ReadAt(handle, position, buffer, count, got);
  }
  DosStatus Write(DosHandle handle, const void* buffer, uint32_t count, uint32_t& done) override {
    return inner_.Write(handle, buffer, count, done);
  }
  DosStatus WriteAt(DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                    uint32_t& done) override {
    return inner_.WriteAt(handle, position, buffer, count, done);
  }
  DosStatus Seek(DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position) override {
    return inner_.Seek(handle, offset, origin, position);
  }
  DosStatus Close(DosHandle handle) override { return inner_.Close(handle); }
  DosStatus GetFileTime(DosHandle handle, platform::DosDateTime& stamp) override {
    return inner_.GetFileTime(handle, stamp);
  }
  DosStatus SetFileTime(DosHandle handle, platform::DosDateTime stamp) override {
    return inner_.SetFileTime(handle, stamp);
  }
  DosStatus Delete(std::string_view path) override { return inner_.Delete(path); }
  DosStatus Rename(std::string_view from, std::string_view to) override {
    return inner_.Rename(from, to);
  }
  DosStatus GetAttributes(std::string_view path, uint8_t& attributes) override {
    return inner_.GetAttributes(path, attributes);
  }
  DosStatus SetAttributes(std::string_view path, uint8_t attributes) override {
    return inner_.SetAttributes(path, attributes);
  }
  DosStatus CreateCopy(DosHandle source, std::string_view destination, DosHandle& copy) override {
    return inner_.CreateCopy(source, destination, copy);
  }
  DosStatus CopyBytes(DosHandle source, DosHandle copy, uint32_t count, uint32_t& read,
                      uint32_t& written) override {
    return inner_.CopyBytes(source, copy, count, read, written);
  }
  DosStatus CommitCopy(DosHandle source, DosHandle copy, bool keepEverything) override {
    return inner_.CommitCopy(source, copy, keepEverything);
  }
  DosStatus AbandonCopy(DosHandle copy) override { return inner_.AbandonCopy(copy); }
  DosStatus GetExactFileTime(DosHandle handle, platform::HostFileTime& time) override {
    return inner_.GetExactFileTime(handle, time);
  }
  DosStatus GetLengthAndTime(DosHandle handle, uint64_t& length, platform::HostFileTime& time) override {
    return inner_.GetLengthAndTime(handle, length, time);
  }
  DosStatus SetExactFileTime(DosHandle handle, platform::HostFileTime time) override {
    return inner_.SetExactFileTime(handle, time);
  }
  DosStatus SameFile(std::string_view a, std::string_view b, bool& same) override {
    return inner_.SameFile(a, b, same);
  }
  DosStatus DiskFreeSpace(uint8_t drive, platform::DosDiskSpace& space) override {
    return inner_.DiskFreeSpace(drive, space);
  }
  DosStatus VolumeLabel(char letter, std::string& label) override {
    return inner_.VolumeLabel(letter, label);
  }
  DosStatus HostName(std::string_view path, std::string& hostName) override {
    return inner_.HostName(path, hostName);
  }
  DosStatus LinkInfo(std::string_view path, platform::HostLinkInfo& info) override {
    return inner_.LinkInfo(path, info);
  }
  platform::HostErrorInfo LastHostError() const override { return inner_.LastHostError(); }
  DosStatus CanRemove(std::string_view path) override { return inner_.CanRemove(path); }

 protected:
  platform::DosFiles& inner_;
};

// A disk that takes only so many bytes more, as DOS reports a full disk:
// a short write and no error.
class FillingDisk : public ForwardingDos {
 public:
  FillingDisk(platform::DosFiles& inner, uint32_t room) : ForwardingDos(inner), room_(room) {}
  DosStatus Write(DosHandle handle, const void* buffer, uint32_t count, uint32_t& done) override {
    const uint32_t take = count < room_ ? count : room_;
    room_ -= take;
    return inner_.Write(handle, buffer, take, done);
  }
  DosStatus WriteAt(DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                    uint32_t& done) override {
    const uint32_t take = count < room_ ? count : room_;
    room_ -= take;
    return inner_.WriteAt(handle, position, buffer, take, done);
  }
  // A copy fills the disk the same way: what does not fit was read but not
  // written.
  DosStatus CopyBytes(DosHandle source, DosHandle copy, uint32_t count, uint32_t& read,
                      uint32_t& written) override {
    const uint32_t take = count < room_ ? count : room_;
    const DosStatus status = inner_.CopyBytes(source, copy, take, read, written);
    room_ -= written;
    if (status.Ok() && read == take && take < count) read = count;
    return status;
  }

 private:
  uint32_t room_;
};

}  // namespace quirval::testing_support
