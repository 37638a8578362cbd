// How fast a large bad-card list is checked: five million lines, about 170 MB,
// fed in blocks of 1 MB as the door reads the file, against a plain search for
// the number written without separators (the speed of a fixed-string grep).
// Run by hand: build/tests/ordering_benchmarks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "order_rules/bad_card_list.h"

namespace meridane {
namespace {

const std::string& LargeList() {
  static const std::string list = [] {
    std::mt19937 random(5);
    const auto group = [&random] {
      std::string digits;
      for (int i = 0; i < 4; ++i) digits.push_back(static_cast<char>('0' + random() % 10));
      return digits;
    };
    std::string text;
    text.reserve(175'000'000);
    for (int line = 0; line < 5'000'000; ++line) {
      const std::string a = '5' + group().substr(1), b = group(), c = group(), d = group();
      switch (line % 4) {
        case 0:
          text += a + "-" + b + "-" + c + "-" + d + "  stolen 12/95";
          break;
        case 1:
          text += a + b + c + d + "  JOHN DOE";
          break;
        case 2:
          text += a + " " + b + " " + c + " " + d + " lost card";
          break;
        default:
          text += a + b + c + d + ",0796,REPORTED";
          break;
      }
      text += "     \r\n";
    }
    return text;
  }();
  return list;
}

constexpr std::size_t kBlock = 1 << 20;

void BM_BadCardMatcher(benchmark::State& state) {
  const std::string& list = LargeList();
  for (auto _ : state) {
    BadCardMatcher matcher("4111111111111111");
    for (std::size_t at = 0; at < list.size(); at += kBlock) {
      if (matcher.Feed(std::string_view(list).substr(at, kBlock))) break;
    }
    benchmark::DoNotOptimize(matcher.matched());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_BadCardMatcher)->Unit(benchmark::kMillisecond);

void BM_PlainSearch(benchmark::State& state) {
  const std::string& list = LargeList();
  for (auto _ : state) {
    benchmark::DoNotOptimize(memmem(list.data(), list.size(), "4111111111111111", 16));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_PlainSearch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meridane
