// DOS file services that pass every call on to other ones: a test derives
// from it and overrides the calls it wants to fail or watch (a disk that
// fills up, a delete the system refuses).
#pragma once

#include "dos/dos_files.h"

namespace quirval::testing_support {

// Each override hands its arguments to inner_ unchanged and returns its answer as is, so a
// subclass that overrides one call leaves every other call working against the same inner services
// and the same open handles.
class ForwardingDos : public dos::DosFiles {
 public:
  // Only a reference is kept: the inner services are not owned and must outlive this object.
  explicit ForwardingDos(dos::DosFiles& inner) : inner_(inner) {}

  using DosStatus = dos::DosStatus;
  using DosHandle = dos::DosHandle;

  bool DriveValid(char letter) const override { return inner_.DriveValid(letter); }
  bool DriveRemovable(char letter) const override { return inner_.DriveRemovable(letter); }
  char DefaultDrive() const override { return inner_.DefaultDrive(); }
  dos::DosStatus SetDefaultDrive(char letter) override { return inner_.SetDefaultDrive(letter); }
  dos::DosStatus GetCurrentDirectory(uint8_t drive, std::string& path) override {
    return inner_.GetCurrentDirectory(drive, path);
  }
  dos::DosStatus ChangeDirectory(std::string_view path) override { return inner_.ChangeDirectory(path); }
  dos::DosStatus FindFirst(std::string_view pattern, uint8_t attributes,
                      dos::DosSearch& search) override {
    return inner_.FindFirst(pattern, attributes, search);
  }
  dos::DosStatus FindNext(dos::DosSearch& search) override { return inner_.FindNext(search); }
  dos::DosStatus Create(std::string_view path, uint8_t attributes, dos::DosHandle& handle) override {
    return inner_.Create(path, attributes, handle);
  }
  dos::DosStatus Open(std::string_view path, uint8_t mode, dos::DosHandle& handle) override {
    return inner_.Open(path, mode, handle);
  }
  dos::DosStatus Read(dos::DosHandle handle, void* buffer, uint32_t count, uint32_t& got) override {
    return inner_.Read(handle, buffer, count, got);
  }
  dos::DosStatus ReadAt(dos::DosHandle handle, uint64_t position, void* buffer, uint32_t count, uint32_t& got) override {
    return inner_.ReadAt(handle, position, buffer, count, got);
  }
  dos::DosStatus Write(dos::DosHandle handle, const void* buffer, uint32_t count, uint32_t& done) override {
    return inner_.Write(handle, buffer, count, done);
  }
  dos::DosStatus WriteAt(dos::DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                    uint32_t& done) override {
    return inner_.WriteAt(handle, position, buffer, count, done);
  }
  dos::DosStatus Seek(dos::DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position) override {
    return inner_.Seek(handle, offset, origin, position);
  }
  dos::DosStatus Close(dos::DosHandle handle) override { return inner_.Close(handle); }
  dos::DosStatus GetFileTime(dos::DosHandle handle, dos::DosDateTime& stamp) override {
    return inner_.GetFileTime(handle, stamp);
  }
  dos::DosStatus SetFileTime(dos::DosHandle handle, dos::DosDateTime stamp) override {
    return inner_.SetFileTime(handle, stamp);
  }
  dos::DosStatus Delete(std::string_view path) override { return inner_.Delete(path); }
  dos::DosStatus Rename(std::string_view from, std::string_view to) override {
    return inner_.Rename(from, to);
  }
  dos::DosStatus GetAttributes(std::string_view path, uint8_t& attributes) override {
    return inner_.GetAttributes(path, attributes);
  }
  dos::DosStatus SetAttributes(std::string_view path, uint8_t attributes) override {
    return inner_.SetAttributes(path, attributes);
  }
  dos::DosStatus CreateCopy(dos::DosHandle source, std::string_view destination, dos::DosHandle& copy) override {
    return inner_.CreateCopy(source, destination, copy);
  }
  dos::DosStatus CopyBytes(dos::DosHandle source, dos::DosHandle copy, uint32_t count, uint32_t& read,
                      uint32_t& written) override {
    return inner_.CopyBytes(source, copy, count, read, written);
  }
  dos::DosStatus CommitCopy(dos::DosHandle source, dos::DosHandle copy, bool keepEverything) override {
    return inner_.CommitCopy(source, copy, keepEverything);
  }
  dos::DosStatus AbandonCopy(dos::DosHandle copy) override { return inner_.AbandonCopy(copy); }
  dos::DosStatus GetExactFileTime(dos::DosHandle handle, dos::HostFileTime& time) override {
    return inner_.GetExactFileTime(handle, time);
  }
  dos::DosStatus GetLengthAndTime(dos::DosHandle handle, uint64_t& length, dos::HostFileTime& time) override {
    return inner_.GetLengthAndTime(handle, length, time);
  }
  dos::DosStatus SetExactFileTime(dos::DosHandle handle, dos::HostFileTime time) override {
    return inner_.SetExactFileTime(handle, time);
  }
  dos::DosStatus SameFile(std::string_view a, std::string_view b, bool& same) override {
    return inner_.SameFile(a, b, same);
  }
  dos::DosStatus DiskFreeSpace(uint8_t drive, dos::DosDiskSpace& space) override {
    return inner_.DiskFreeSpace(drive, space);
  }
  dos::DosStatus VolumeLabel(char letter, std::string& label) override {
    return inner_.VolumeLabel(letter, label);
  }
  dos::DosStatus HostName(std::string_view path, std::string& hostName) override {
    return inner_.HostName(path, hostName);
  }
  dos::DosStatus LinkInfo(std::string_view path, dos::HostLinkInfo& info) override {
    return inner_.LinkInfo(path, info);
  }
  // A subclass that answers a call itself without reaching inner_ leaves this reporting whatever
  // error inner_ last saw.
  dos::HostErrorInfo LastHostError() const override { return inner_.LastHostError(); }
  dos::DosStatus CanRemove(std::string_view path) override { return inner_.CanRemove(path); }

 protected:
  // Protected so a subclass can pass its altered call straight to the inner services instead of
  // through its own overrides.
  dos::DosFiles& inner_;
};

// A disk that takes only so many bytes more, as DOS reports a full disk:
// a short write and no error.
class FillingDisk : public ForwardingDos {
 public:
  // room is the number of bytes the disk still takes, counted across every handle and across
  // Write, WriteAt and CopyBytes together.
  FillingDisk(dos::DosFiles& inner, uint32_t room) : ForwardingDos(inner), room_(room) {}
  dos::DosStatus Write(dos::DosHandle handle, const void* buffer, uint32_t count, uint32_t& done) override {
    // take is the smaller of count and room: with room 100, a write of 150 passes on 100 and
    // leaves room 0, so every later write passes on 0 bytes and gets a short count with the inner
    // status.
    const uint32_t take = count < room_ ? count : room_;
    // room drops by what was passed on, whatever the inner call reports as done.
    room_ -= take;
    return inner_.Write(handle, buffer, take, done);
  }
  dos::DosStatus WriteAt(dos::DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                    uint32_t& done) override {
    // Same rule as Write, drawing on the same room.
    const uint32_t take = count < room_ ? count : room_;
    room_ -= take;
    return inner_.WriteAt(handle, position, buffer, take, done);
  }
  // A copy fills the disk the same way: what does not fit was read but not
  // written.
  dos::DosStatus CopyBytes(dos::DosHandle source, dos::DosHandle copy, uint32_t count, uint32_t& read,
                      uint32_t& written) override {
    const uint32_t take = count < room_ ? count : room_;
    // Unlike Write, room drops only after the call, and by what the inner copy actually wrote.
    const dos::DosStatus status = inner_.CopyBytes(source, copy, take, read, written);
    room_ -= written;
    // When the inner copy read all it was given and the disk cut the count, read is raised to
    // count, so the caller sees the rest as read but not written: room 30 and count 50 give read
    // 50 and written 30. A short inner read, as at the end of the source, is left as it is.
    if (status.Ok() && read == take && take < count) read = count;
    return status;
  }

 private:
  uint32_t room_;
};

}  // namespace quirval::testing_support
