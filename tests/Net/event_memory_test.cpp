#include <gtest/gtest.h>

#include <string>

#include "Net/battle_end.h"
#include "Net/chat.h"
#include "Net/data_check.h"
#include "Net/game_events.h"
#include "Net/ping.h"
#include "Net/setup_messages.h"
#include "util/object.h"

namespace
{
using namespace HB_Net;
using HB_Util::RefPtr;

RefPtr<Event> WithFile(const std::string& path, int contentBytes)
{
    RefPtr<FileXfer> xfer(new FileXfer);
    xfer->path = path;
    xfer->content.assign(static_cast<std::size_t>(contentBytes), 7);
    return RefPtr<Event>(xfer.Get());
}

RefPtr<Event> WithScenarioName(const std::string& name)
{
    RefPtr<ScenarioData> data(new ScenarioData);
    data->scenarioName = name;
    return RefPtr<Event>(data.Get());
}

// The memory size is the event's 24 bytes past the object, then the class's
// own fields as they travel: texts and byte lists by their length.
TEST(EventMemory, CountsEachClassOwnFields)
{
    const std::uint8_t table[13] = {};
    struct Row
    {
        RefPtr<Event> event;
        int ownFields;
    };
    const Row rows[] = {
        {RefPtr<Event>(new Ping(0, 5, 1, 3)), 4},
        {RefPtr<Event>(new SeedRandom(0, 5, 0, 1234)), 4},
        {RefPtr<Event>(new Chat(0, "", Chat::kEverybody)), 8},
        {RefPtr<Event>(new Chat(1, "hello", 0)), 8 + 5},
        {RefPtr<Event>(new DataChecksum(table, 13)), 4 + 13},
        {WithFile("", 0), 8},
        {WithFile("maps/a.scn", 100), 8 + 10 + 100},
        {RefPtr<Event>(new DataSync), DataSync::kSlots * DataSync::kValues},
        {RefPtr<Event>(new MedalData(0, 12, 3)), 8},
        {RefPtr<Event>(new EventPhaseChange(1, 5, 0, kPhaseMenus)), 4},
        {RefPtr<Event>(new EventStartGame(1, 5, 0)), 0},
        {RefPtr<Event>(new ClientWelcome("Host", 1)), 8 + 4},
        {RefPtr<Event>(new ClientWelcome("", 0)), 8},
        {WithScenarioName(""), 41},
        {WithScenarioName("beach"), 41 + 5},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.event->GetClass()->name);
        EXPECT_EQ(row.event->GetMemorySize() - row.event->HB_Util::Object::GetMemorySize(),
                  24 + row.ownFields);
    }
}

}  // namespace
