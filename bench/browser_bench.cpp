// What browsing costs on a real terminal: the browser draws 4000 file
// records (the expanded-memory list) through the Linux terminal host into a
// pseudo-terminal as an xterm-256color, and every byte the host sends is
// counted. Figures:
//   BM_FullRedraw        the eleven list rows drawn afresh with another page
//                        of records, and the screen sent (bytes_per_redraw)
//   BM_CursorStep        one Down or Up inside the window, typed into the
//                        terminal and answered by Browse (bytes_per_step)
//   BM_PageKeys          PgDn and PgUp in turn: a new page and the bar
//   BM_HoldDown          3999 Downs from the first record to the last, each
//                        typed when the screen of the one before has gone
//                        out (auto-repeat no faster than the list draws)
//   BM_TypedAheadDowns   the same 3999 Downs typed in one go: the screen
//                        goes out at most once a frame while keys wait
// The times of the typed runs are wall-clock, from the key typed to the
// browser waiting again with its screen sent; cpu_us_per_key and
// cpu_us_per_down are the CPU the browser's own thread used per key.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>

#include "browser/browser.h"
#include "catalogue/memory_reservation.h"
#include "catalogue/record_codec.h"
#include "catalogue/record_store.h"
#include "catalogue/records.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"
#include "host/linux_host.h"
#include "machine/machine.h"
#include "testing/bench_table_test_support.h"
#include "testing/pty_capture.h"
#include "testing/temp_drive_test_support.h"
#include "browser/main_frame.h"
#include "browser/title_bar.h"

namespace quirval {

using browser::Browse;
using browser::BrowserSession;
using browser::BrowserState;
using browser::DrawKeyLegend;
using browser::DrawMainFrame;
using browser::DrawTitleBar;
using browser::FullRedraw;
using browser::RunOptions;
using browser::Theme;
using browser::kListRows;
using catalogue::BrandState;
using catalogue::EncodeFileRow;
using catalogue::FileArray;
using catalogue::FileRow;
using catalogue::RecordStore;
using catalogue::ReservationOutcome;
using catalogue::ReserveArrayMemory;
using catalogue::kAttributeArchive;
using catalogue::kAttributeReadOnly;
using catalogue::kRecordBufferLength;
using catalogue::kStoreAllocateExpanded;
using catalogue::kStoreOk;
using catalogue::kStoreRelease;
namespace {

using namespace quirval::dos; using namespace quirval::host; using namespace quirval::machine; using namespace quirval::testing_support;

constexpr int kRecords = 4000;
constexpr char kDown[] = "\x1b[B";
constexpr char kUp[] = "\x1b[A";
constexpr char kPageDown[] = "\x1b[6~";
constexpr char kPageUp[] = "\x1b[5~";

// The real terminal host, watched: it counts the keys it delivers and tells
// when the program has shown its screen and waits for the next input.
class WatchedHost : public Host {
 public:
  explicit WatchedHost(LinuxHost& inner) : inner_(inner) {}

  void Present(const VideoMemory& video) override { inner_.Present(video); }
  bool NextEvent(HostEvent& event, bool wait) override {
    if (wait) {
      std::lock_guard<std::mutex> lock(mutex_);
      idleAfter_ = delivered_;
      idle_.notify_all();
    }
    const bool got = inner_.NextEvent(event, wait);
    if (got && event.kind == HostEvent::kKey) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++delivered_;
    }
    return got;
  }
  uint64_t MonotonicMillis() override { return inner_.MonotonicMillis(); }
  void SleepMillis(uint32_t millis) override { inner_.SleepMillis(millis); }
  void Bell() override { inner_.Bell(); }
  bool ColourDisplay() override { return inner_.ColourDisplay(); }
  bool MouseAvailable() override { return inner_.MouseAvailable(); }
  void WriteStdout(std::string_view text) override { inner_.WriteStdout(text); }
  void Shutdown() override { inner_.Shutdown(); }

  long Delivered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
  }
  // Waits until the program waits for input with `keys` keys taken in all.
  bool WaitIdleAfter(long keys) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::seconds(20), [&] { return idleAfter_ >= keys; });
  }

 private:
  LinuxHost& inner_;
  std::mutex mutex_;
  std::condition_variable idle_;
  long delivered_ = 0;
  long idleAfter_ = -1;
};

// The main screen of a run with /E: 4000 records in FileArray in expanded
// memory, frame, legend and title bar drawn and already sent.
struct BrowserRig {
  BrowserRig() : terminal(PtyHostOptions(pty)), host(terminal), machine(host) {

    options.emsRequested = true;
    session.currentDrive = "C";
    session.drive.currentDirectory = "C:\\PROJECTS\\";
    session.drive.volumeLabel = "WORK";
    session.drive.bytesFree = 123456789;
    if (!pty.Ok()) std::abort();
    const ReservationOutcome reservation = ReserveArrayMemory(memory, ems, store, options.emsRequested);
    if (!reservation.Ok() || reservation.arrays.maxFileRecords < kRecords) std::abort();
    // The reserved FileArray (392,192 bytes) holds about 3,800 records of
    // at least 99 characters, never 4000: it is made room for them here, the
    // number of records being what the browser's cost depends on.
    int status = 0;
    int32_t size = 0;
    store.StoreControl(kStoreRelease, FileArray, size, 0, status);
    size = 36 * 16384;
    store.StoreControl(kStoreAllocateExpanded, FileArray, size, kRecords, status);
    if (status != kStoreOk) std::abort();
    Fill();
    DrawTitleBar(machine, theme);
    DrawMainFrame(machine, theme.colours.NormalAttr, theme.colours.HeadAttr);
    DrawKeyLegend(machine, theme.colours.TitleAttr, theme.colours.PanelAttr, session.drive.volumeLabel);
    machine.Present();
    pty.Take();
  }
  ~BrowserRig() {

    terminal.Shutdown();
  }

  // Names, sizes, dates, attributes and brands differ from row to row, as
  // on a real disk; every fourth file is branded.
  void Fill() {
    for (int k = 1; k <= kRecords; ++k) {
      FileRow row;
      row.name = "FILE" + std::to_string(k) + (k % 2 ? ".EXE" : ".COM");
      row.size = static_cast<uint64_t>(k) * 7919;
      row.date = {1 + k % 12, 1 + k % 28, 1990 + k % 20};
      row.time = {k % 24, k % 60, k % 30 * 2};
      row.attributes = k % 3 ? kAttributeArchive : kAttributeArchive | kAttributeReadOnly;
      row.brandPosition = row.size + 1;
      if (k % 4 == 0) {
        row.brandState = BrandState::kReadable;
        row.brandText = "Registered to owner " + std::to_string(k);
      }
      row.dirPath = "C:\\PROJECTS\\";
      int status = 0;
      store.PutRecord(FileArray, k, EncodeFileRow(row), status);
      if (status != 0) std::abort();
    }
    session.fileCount = kRecords;
  }

  PtyCapture pty{kRows, kColumns};
  LinuxHost terminal;
  WatchedHost host;
  Machine machine;
  DosMemory memory;
  Ems ems{EmsConfig{}};
  RecordStore store{memory, ems};
  testing_support::TempDrives drives{"browser_bench"};
  BrowserSession session;
  RunOptions options;
  Theme theme;
};

// Browse running in its own thread on the rig, fed through the terminal.
class BrowseSession {
 public:
  explicit BrowseSession(BrowserRig& rig) : rig_(rig) {
    thread_ = std::thread([this] {
      Browse(rig_.machine, rig_.session, rig_.options, rig_.theme, {rig_.store, rig_.drives.Files(), rig_.memory});
    });
    ok_ = rig_.host.WaitIdleAfter(0);
    rig_.pty.Take();
  }
  ~BrowseSession() {
    // Q ends the browser (a re-scan) without touching the disk.
    rig_.pty.Type("q");
    thread_.join();
  }
  bool Ok() const { return ok_; }

  // The CPU time the browser's thread has used, in nanoseconds: what the
  // program spends on keys, without the test's own thread.
  double CpuNanos() {
    clockid_t clock = 0;
    timespec used{};
    if (pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
    return static_cast<double>(used.tv_sec) * 1e9 + static_cast<double>(used.tv_nsec);
  }

  // Types bytes holding `keys` keys and waits until the browser has acted
  // on all of them and waits again, its screen sent.
  bool Keys(std::string_view bytes, long keys) {
    const long target = rig_.host.Delivered() + keys;
    rig_.pty.Type(bytes);
    return ok_ = ok_ && rig_.host.WaitIdleAfter(target);
  }

 private:
  BrowserRig& rig_;
  std::thread thread_;
  bool ok_ = false;
};

void SetBytesCounter(benchmark::State& state, const char* name, double bytes, double per) {
  state.counters[name] = bytes / per;
}

void BM_FullRedraw(benchmark::State& state) {
  BrowserRig rig;
  BrowserState browser(rig.machine, rig.session, rig.options, rig.theme, {rig.store, rig.drives.Files(), rig.memory});
  browser.visibleRows = kListRows;
  browser.current = 1;
  browser.record.assign(kRecordBufferLength, ' ');
  int page = 0;
  for (auto _ : state) {
    page ^= 1;
    browser.top = page * 15;  // PgDn and PgUp: every row shows another record
    FullRedraw(browser);
    rig.machine.Present();
  }
  SetBytesCounter(state, "bytes_per_redraw", static_cast<double>(rig.pty.Take().size()),
                  static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FullRedraw);

// Keys alternating between two, each typed when the last one is done.
void AlternatingKeys(benchmark::State& state, const char* first, const char* second,
                     const char* counter) {
  BrowserRig rig;
  BrowseSession session(rig);
  if (!session.Ok()) return state.SkipWithError("the browser did not start");
  bool odd = false;
  const double cpuBefore = session.CpuNanos();
  for (auto _ : state) {
    odd = !odd;
    if (!session.Keys(odd ? first : second, 1)) return state.SkipWithError("no answer to a key");
  }
  const double keys = static_cast<double>(state.iterations());
  state.counters["cpu_us_per_key"] = (session.CpuNanos() - cpuBefore) / 1e3 / keys;
  SetBytesCounter(state, counter, static_cast<double>(rig.pty.Take().size()), keys);
}

void BM_CursorStep(benchmark::State& state) { AlternatingKeys(state, kDown, kUp, "bytes_per_step"); }
BENCHMARK(BM_CursorStep)->UseRealTime();

void BM_PageKeys(benchmark::State& state) {
  AlternatingKeys(state, kPageDown, kPageUp, "bytes_per_page_key");
}
BENCHMARK(BM_PageKeys)->UseRealTime();

// From the first record to the last: Home, then 3999 Downs.
void HoldDown(benchmark::State& state, bool typedAhead) {
  BrowserRig rig;
  BrowseSession session(rig);
  if (!session.Ok()) return state.SkipWithError("the browser did not start");
  double bytes = 0;
  double cpu = 0;
  std::string burst;
  for (int i = 1; i < kRecords; ++i) burst += kDown;
  for (auto _ : state) {
    state.PauseTiming();
    if (!session.Keys("\x1b[H", 1)) return state.SkipWithError("no answer to Home");
    rig.pty.Take();
    const double cpuBefore = session.CpuNanos();
    state.ResumeTiming();
    if (typedAhead) {
      if (!session.Keys(burst, kRecords - 1)) return state.SkipWithError("no answer to the Downs");
    } else {
      for (int i = 1; i < kRecords; ++i) {
        if (!session.Keys(kDown, 1)) return state.SkipWithError("no answer to a Down");
      }
    }
    state.PauseTiming();
    cpu += session.CpuNanos() - cpuBefore;
    bytes += static_cast<double>(rig.pty.Take().size());
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["bytes_per_3999_downs"] = bytes / runs;
  state.counters["bytes_per_down"] = bytes / runs / (kRecords - 1);
  state.counters["cpu_us_per_down"] = cpu / 1e3 / runs / (kRecords - 1);
  // The terminal bytes of one Down, beside what the list sent per Down
  // when it was drawn through ncurses (held: 187, typed ahead: 1.2).
  const double perDown = bytes / runs / (kRecords - 1);
  const double aim = typedAhead ? 1.2 : 187;
  testing_support::AddBenchRow(typedAhead ? "Terminal bytes per Down, 3,999 typed ahead" : "Terminal bytes per held Down",
                               testing_support::Figure("%.2f", perDown), testing_support::Figure("%.1f (aim)", aim),
                               perDown / aim, "<= 1.0");
}

void BM_HoldDown(benchmark::State& state) { HoldDown(state, false); }
BENCHMARK(BM_HoldDown)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TypedAheadDowns(benchmark::State& state) { HoldDown(state, true); }
BENCHMARK(BM_TypedAheadDowns)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quirval
