// In-process figures for bench/run, with Google Benchmark:
// - BadCardFile: the door's own check of one card against a bad-card list on
//   disk, read through the file services in the door's blocks; the list is
//   the file named by MERIDANE_BENCH_LIST (bench/run names the node's list
//   its whole calls read: how the page cache holds a file sets how fast it
//   is read, so a figure is compared only with one taken on the same file).
// - ConsoleLines: 80-column lines written to the local console model, which
//   scrolls its window once per line when the screen is full.
// - ScreenLines: lines sent through the terminal to a remote caller whose
//   port drops the bytes, with the headless console the door keeps for a
//   remote call: the door's own cost per line of a screen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "calendar/clock.h"
#include "hostdata/dos_files.h"
#include "hostdata/environment.h"
#include "order_rules/bad_card_list.h"
#include "ordering/authorize_order.h"
#include "terminal/caller_port.h"
#include "terminal/charset_port.h"
#include "terminal/console_model.h"
#include "terminal/local_console.h"
#include "terminal/terminal.h"

namespace meridane {
namespace {

constexpr std::string_view kUnlistedCard = "4000123412341234";

void BadCardFile(benchmark::State& state) {
  const char* list = std::getenv("MERIDANE_BENCH_LIST");
  if (list == nullptr) {
    state.SkipWithError("MERIDANE_BENCH_LIST names no list");
    return;
  }
  MapEnvironment environment;
  DosFiles files("/", environment);
  std::size_t bytes = 0;
  for (auto _ : state) {
    BadCardMatcher matcher(kUnlistedCard);
    bytes = 0;
    const int error = files.ForEachBlock(
        list,
        [&](std::string_view block) {
          bytes += block.size();
          return !matcher.Feed(block);
        },
        kBadListBlockSize);
    if (error != 0 || matcher.matched()) state.SkipWithError("the list could not be checked");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BadCardFile)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& Line() {
  static const std::string line =
      "\x1b[1;32m Line of a screen, with the colours of an ANSI drawing: \x1b[0;36m*****\x1b[0m";
  return line;
}

void ConsoleLines(benchmark::State& state) {
  ConsoleModel model;
  for (auto _ : state) {
    model.Write(Line());
    model.NewLine();
  }
  benchmark::DoNotOptimize(model.At(1, 1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ConsoleLines);

// The same lines as a screen's reach the console: whole, at the window's
// last row, drawn only when the screen is read.
void ConsoleNotedLines(benchmark::State& state) {
  ConsoleModel model;
  model.MoveCursor(ConsoleModel::kRows, 1);
  for (auto _ : state) model.WriteLine(Line());
  benchmark::DoNotOptimize(model.At(1, 1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ConsoleNotedLines);

// A remote caller who takes everything at once.
class DroppingPort final : public SerialPort {
 public:
  void Close() override {}
  void PurgeInput() override {}
  bool DataWaiting() override { return false; }
  unsigned char ReadChar() override { return 0; }
  bool WriteChar(unsigned char) override {
    ++bytes;
    return true;
  }
  void WriteString(std::string_view text) override { bytes += text.size(); }
  std::string Identification() const override { return "bench"; }
  std::size_t bytes = 0;
};

void ScreenLines(benchmark::State& state) {
  SystemClock clock;
  Terminal terminal(std::make_unique<LocalConsole>(), clock);
  auto port = std::make_unique<DroppingPort>();
  DroppingPort& dropped = *port;
  terminal.AttachPort(std::move(port), 1);
  terminal.SetUpColour(true);
  for (auto _ : state) {
    terminal.SetColour(Colour::Cyan);
    terminal.SendLine(Line());
  }
  benchmark::DoNotOptimize(dropped.bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScreenLines);

// The same with a line of the PC's box characters, sent as they are and
// translated for a caller whose terminal takes UTF-8.
const std::string& BoxLine() {
  static const std::string line = " \xc9" + std::string(70, '\xcd') + "\xbb \xb3 \xdb\xb1 \xba";
  return line;
}

void BoxLines(benchmark::State& state) {
  SystemClock clock;
  Terminal terminal(std::make_unique<LocalConsole>(), clock);
  auto port = std::make_unique<DroppingPort>();
  DroppingPort& dropped = *port;
  const bool utf8 = state.range(0) != 0;
  terminal.AttachPort(
      utf8 ? std::unique_ptr<SerialPort>(std::make_unique<CharsetPort>(std::move(port), true))
           : std::move(port),
      1);
  terminal.SetUpColour(true);
  for (auto _ : state) {
    terminal.SetColour(Colour::Cyan);
    terminal.SendLine(BoxLine());
  }
  benchmark::DoNotOptimize(dropped.bytes);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(utf8 ? "UTF-8" : "CP437");
}
BENCHMARK(BoxLines)->Arg(0)->Arg(1);

}  // namespace
}  // namespace meridane

BENCHMARK_MAIN();
