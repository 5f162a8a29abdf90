// Building, writing and reading a long object list: the time per object must not grow
// with the list (a walk of the list per Add or per write would make it quadratic).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "util/archive.h"
#include "util/object_stream.h"

namespace
{
class BenchRecord : public HB_Util::Object
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT
    template <class Archive>
    void Serialize(Archive& ar)
    {
        Object::Serialize(ar);
        ar.Value(number);
    }
    std::int32_t number = 7;
};
const HB_Util::ClassDescriptor BenchRecord::ClassInfo{&HB_Util::Object::ClassInfo, "BenchRecord"};
[[maybe_unused]] const int registered = HB_Util::RegisterClass<BenchRecord>();

void BM_ObjectListRoundTrip(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        HB_Util::ObjectStream out;
        for (int i = 0; i < n; ++i) out.Add(new BenchRecord);
        std::vector<std::uint8_t> block;
        if (!out.WriteBuffer(block)) state.SkipWithError("write failed");
        HB_Util::ObjectStream in;
        if (!in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0) || in.GetCount() != n)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(in.GetAt(n / 2));
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ObjectListRoundTrip)->RangeMultiplier(4)->Range(10000, 160000)->Complexity(benchmark::oN);
}  // namespace
