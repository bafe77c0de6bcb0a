// The exact decimal as the balancing rules use it: amounts of the shapes
// found in X12 (quantities, prices with two or four decimals, large totals)
// read from their text and added up, then the total compared with a
// stated one, as a rule does at the end of its transaction set. Both forms
// run: over Int128 (what 32-bit machines use) and, where the compiler has
// it, over __int128 (what 64-bit machines use). The time per amount is the
// figure to watch.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text/Decimal.h"

using namespace Rov::Uridodu;

namespace {

const std::vector<std::string>& Amounts() {
    static const std::vector<std::string> amounts = [] {
        const char* shapes[] = {"12", "3.50", "0.99", "1,234.56", "-17.25", "100.0000", "48", "123456789012.34"};
        std::vector<std::string> out;
        for (int k = 0; k < 1024; ++k) out.push_back(shapes[k % std::size(shapes)]);
        return out;
    }();
    return amounts;
}

template <class Form>
void BM_SumAndCompare(benchmark::State& state) {
    const auto& amounts = Amounts();
    Form stated;
    for (const std::string& text : amounts) stated += *Form::Parse(text);
    for (auto _ : state) {
        Form total;
        for (const std::string& text : amounts)
            if (auto value = Form::Parse(text)) total += *value;
        bool balanced = total == stated;
        benchmark::DoNotOptimize(balanced);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * amounts.size()));
}

}  // namespace

BENCHMARK_TEMPLATE(BM_SumAndCompare, BasicDecimal<Int128>)->Name("SumAndCompare/Int128");
#ifdef __SIZEOF_INT128__
BENCHMARK_TEMPLATE(BM_SumAndCompare, BasicDecimal<__int128>)->Name("SumAndCompare/__int128");
#endif

BENCHMARK_MAIN();
