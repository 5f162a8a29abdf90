// One engine Tick that fills and runs a frame of 1000 queued events.
#include <benchmark/benchmark.h>

#include "Net/net_manager.h"

namespace
{

class Noop : public HB_Net::Event
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    Noop() : Event(HB_Net::kPhaseMenus, -1, 0) {}
    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    void Execute() override { benchmark::DoNotOptimize(this); }
};
const HB_Util::ClassDescriptor Noop::ClassInfo{&HB_Net::Event::ClassInfo, "Noop"};

void TickWithQueuedEvents(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    HB_Net::Init();
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    engine->running = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < count; ++i) engine->Enqueue(new Noop);
        engine->turn = engine->frameEnd;  // this tick fills and runs the frame
        engine->frameReady = false;
        state.ResumeTiming();
        HB_Net::Tick();
    }
    state.SetItemsProcessed(state.iterations() * count);
    HB_Net::Shutdown();
}
BENCHMARK(TickWithQueuedEvents)->Arg(1000);

}  // namespace
