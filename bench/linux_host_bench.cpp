// What the real terminal host costs: bytes sent to an xterm-256color
// through a pseudo-terminal, and time, for a full repaint of a busy
// screen, for moving a highlight bar by one row (expected well under 300
// bytes), and for 1000 polls of an unchanged screen (expected 0 bytes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/linux_host.h"
#include "testing/pty_capture.h"

namespace quirval::host {
namespace {

void SetCell(machine::VideoMemory& video, int row, int column, uint8_t character, uint8_t attribute) {
  const int offset = machine::VideoMemory::Offset(0, row, column);
  video.bytes[offset] = character;
  video.bytes[offset + 1] = attribute;
}

// Every cell differs from its neighbours and from the same cell of the
// other variant, in character and attribute.
machine::VideoMemory BusyPage(int variant) {
  machine::VideoMemory video;
  for (int row = 1; row <= machine::kRows; ++row) {
    for (int column = 1; column <= machine::kColumns; ++column) {
      const int cell = (row - 1) * machine::kColumns + column - 1;
      SetCell(video, row, column, static_cast<uint8_t>(cell * 7 + variant * 101),
              static_cast<uint8_t>((cell * 13 + variant * 37) & 0x7F));
    }
  }
  video.cursor[0] = machine::TextCursor{0, 0, 0x1600};
  return video;
}

// A list screen: framed rows of file names with the bar on one of them.
machine::VideoMemory ListPage(int barRow) {
  machine::VideoMemory video;
  for (int row = 1; row <= machine::kRows; ++row) {
    for (int column = 1; column <= machine::kColumns; ++column) {
      SetCell(video, row, column, ' ', 0x07);
    }
  }
  for (int row = 8; row <= 18; ++row) {
    char text[128];
    std::snprintf(text, sizeof text, "%c FILE%04d.EXE %c %13d %c 01/02/93 %c  A %c %s", 179, row,
                  179, row * 12345, 179, 179, 179, "Registered to somebody");
    std::string line(text);
    line.resize(machine::kColumns - 1, ' ');
    line += static_cast<char>(176);
    for (int column = 1; column <= machine::kColumns; ++column) {
      SetCell(video, row, column, static_cast<uint8_t>(line[column - 1]),
              row == barRow && column > 1 && column < 80 ? 0x4F : 0x07);
    }
  }
  video.cursor[0] = machine::TextCursor{0, 0, 0x1600};
  return video;
}

void BM_FullRepaint(benchmark::State& state) {
  testing_support::PtyCapture pty(machine::kRows, machine::kColumns);
  LinuxHost host(testing_support::PtyHostOptions(pty));
  const machine::VideoMemory pages[2] = {BusyPage(0), BusyPage(1)};
  host.Present(pages[1]);
  pty.Take();
  int next = 0;
  for (auto _ : state) {
    host.Present(pages[next]);
    next ^= 1;
  }
  const double bytes = static_cast<double>(pty.Take().size());
  state.counters["bytes_per_repaint"] = bytes / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FullRepaint);

void BM_MoveHighlightBar(benchmark::State& state) {
  testing_support::PtyCapture pty(machine::kRows, machine::kColumns);
  LinuxHost host(testing_support::PtyHostOptions(pty));
  machine::VideoMemory pages[11];
  for (int i = 0; i < 11; ++i) pages[i] = ListPage(8 + i);
  host.Present(pages[0]);
  pty.Take();
  int bar = 0;
  for (auto _ : state) {
    bar = (bar + 1) % 11;
    host.Present(pages[bar]);
  }
  const double bytes = static_cast<double>(pty.Take().size());
  state.counters["bytes_per_move"] = bytes / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MoveHighlightBar);

void BM_ThousandIdlePolls(benchmark::State& state) {
  testing_support::PtyCapture pty(machine::kRows, machine::kColumns);
  LinuxHost host(testing_support::PtyHostOptions(pty));
  const machine::VideoMemory page = ListPage(10);
  host.Present(page);
  pty.Take();
  machine::HostEvent event;
  for (auto _ : state) {
    for (int poll = 0; poll < 1000; ++poll) {
      host.Present(page);
      benchmark::DoNotOptimize(host.NextEvent(event, false));
    }
  }
  const double bytes = static_cast<double>(pty.Take().size());
  state.counters["bytes_per_1000_polls"] = bytes / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ThousandIdlePolls);

}  // namespace
}  // namespace quirval::host
