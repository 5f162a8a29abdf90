/*
 * Checks the byte form of the network messages, how they are read back, and the queue that holds
 * events. Expected messages are put together field by field from the support helpers and compared
 * with what the engine writes. Bytes then go back in, either through an object stream, which looks
 * up each class by name in the registry, or through a packet, which gives one object or none.
 * Damaged, nested and miscounted messages take the same two ways in. The last tests cover
 * reseeding, the fuzz seeds on disk and the references a queue holds. They rely on the event
 * classes being registered before they run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "Net/event.h"
#include "Net/frame.h"
#include "Net/packet.h"
#include "Net/ping.h"
#include "net_test_support.h"
#include "util/object_stream.h"
#include "util/random.h"

namespace
{
using namespace nettest;
using HB_Net::ClientFrame;
using HB_Net::Event;
using HB_Net::EventQueue;
using HB_Net::HostFrame;
using HB_Net::Packet;
using HB_Net::Ping;
using HB_Net::SeedRandom;
using HB_Util::ObjectStream;
using HB_Util::RefPtr;

// The event header as it follows the class name: empty object name, phase, turn, player.
Bytes Header(std::int32_t phase, std::int64_t turn, std::int32_t player)
{
    // The first four zero bytes are the length of the empty object name. With phase 4, turn 8 and
    // player 4 that makes 20 bytes, which the sums below count as 4 + 16. Only the turn is 64 bits
    // wide.
    return Cat({I32(0), I32(phase), I64(turn), I32(player)});
}

// Reads a message and gives its object only if there is exactly one and its class is exactly T; a
// subclass or a second object gives an empty pointer. `whole` receives the stream's own verdict
// and is set before that check, so it is valid even when nothing is returned.
template <class T>
RefPtr<T> ReadOne(const Bytes& bytes, bool* whole = nullptr)
{
    ObjectStream in;
    bool ok = in.ReadBuffer(bytes.data(), static_cast<int>(bytes.size()), 0);
    if (whole) *whole = ok;
    if (in.GetCount() != 1 || in.GetAt(0)->GetClass() != &T::ClassInfo) return {};
    // The stream ends with this function, so the pointer has to take its own reference before the
    // return.
    return RefPtr<T>(static_cast<T*>(in.GetAt(0)));
}

// Because the expected bytes are built by hand, a change made alike to writer and reader still
// fails here, which a round trip alone would miss. Two machines must agree on these bytes to play
// together.
TEST(EngineMessages, ExactWireForms)
{
    // Empty host frame as the engine stamps it (phase 1, frame end 10; player stays -3):
    // 4 + "HostFrame" 9 + 4 + header 16 + count 4 = 37.
    RefPtr<HostFrame> host(new HostFrame);
    host->phase = 1;
    host->turn = 10;
    const Bytes hostBytes = Cat({Str("HostFrame"), Header(1, 10, -3), I32(0)});
    EXPECT_EQ(hostBytes.size(), 37u);
    EXPECT_EQ(Serialise(host.Get()), hostBytes);

    // Empty client frame: 4 + 11 + 4 + 16 + 4 + the extra byte 0 = 40.
    RefPtr<ClientFrame> client(new ClientFrame);
    client->phase = 4;
    client->turn = 20;
    const Bytes clientBytes = Cat({Str("ClientFrame"), Header(4, 20, -3), I32(0), Bytes{0}});
    EXPECT_EQ(clientBytes.size(), 40u);
    EXPECT_EQ(Serialise(client.Get()), clientBytes);

    // Ping from the client, first watchdog expiry: 4 + 4 + 4 + 16 + 4 = 32.
    RefPtr<Ping> ping(new Ping(0, -1, 1, 1));
    const Bytes pingBytes = Cat({Str("Ping"), Header(0, -1, 1), I32(1)});
    EXPECT_EQ(pingBytes.size(), 32u);
    EXPECT_EQ(Serialise(ping.Get()), pingBytes);

    // Seed: 4 + "SeedRandom" 10 + 4 + 16 + 4 = 38.
    RefPtr<SeedRandom> seed(new SeedRandom(0, -1, -1, 0x12345678));
    const Bytes seedBytes = Cat({Str("SeedRandom"), Header(0, -1, -1), I32(0x12345678)});
    EXPECT_EQ(seedBytes.size(), 38u);
    EXPECT_EQ(Serialise(seed.Get()), seedBytes);

    // An event of our own: the header then its field; serialised size = 8 + n + m + 16 (+ 4).
    RefPtr<TestOrder> order(new TestOrder(4, 77));
    order->turn = 30;
    // With n = 9 for the class name and m = 0 for the object name, 8 + 9 + 0 + 16 + 4 gives 37
    // bytes.
    const Bytes orderBytes = Cat({Str("TestOrder"), Header(4, 30, 0), I32(77)});
    EXPECT_EQ(Serialise(order.Get()), orderBytes);
    EXPECT_EQ(order->GetSerializedSize(), static_cast<int>(orderBytes.size()));

    // Each reads back whole, consuming every byte, into the same bytes.
    for (const Bytes* b : {&hostBytes, &clientBytes, &pingBytes, &seedBytes, &orderBytes})
    {
        ObjectStream in;
        ASSERT_TRUE(in.ReadBuffer(b->data(), static_cast<int>(b->size()), 0));
        ASSERT_EQ(in.GetCount(), 1);
        EXPECT_EQ(Serialise(in.GetAt(0)), *b);
    }
}

// A factory-made event starts with a different odd value in each header field (-1, -2, -3), so a
// field that was never read, or was mixed up with its neighbour, shows at once.
TEST(EngineMessages, StreamDefaultsBeforeRead)
{
    struct Case
    {
        const char* name;
        // Compared only for Ping and SeedRandom below; the zeros given for the two frames are not
        // checked.
        std::int32_t ownField;
    };
    for (const Case& c :
         {Case{"Ping", -1}, Case{"SeedRandom", 0}, Case{"HostFrame", 0}, Case{"ClientFrame", 0}})
    {
        SCOPED_TRACE(c.name);
        HB_Util::ObjectCreator create = HB_Util::ClassRegistry::FindCreator(c.name);
        ASSERT_NE(create, nullptr);
        // The plain cast holds because all four names in the table are event classes; another row
        // must be one too.
        RefPtr<Event> e(static_cast<Event*>(create()));
        EXPECT_EQ(e->phase, -1);
        EXPECT_EQ(e->turn, -2);
        EXPECT_EQ(e->playerIndex, -3);
        if (auto* p = dynamic_cast<Ping*>(e.Get()))
        {
            EXPECT_EQ(p->sequence, c.ownField);
        }
        if (auto* s = dynamic_cast<SeedRandom*>(e.Get()))
        {
            EXPECT_EQ(s->seed, c.ownField);
        }
    }
    // A bare frame is abstract: registered, yet its factory yields none.
    ObjectStream dummy;
    ASSERT_NE(HB_Util::ClassRegistry::FindFactory("Frame"), nullptr);
    EXPECT_EQ(HB_Util::ClassRegistry::FindFactory("Frame")(dummy), nullptr);
    EXPECT_EQ(HB_Util::ClassRegistry::FindCreator("Frame"), nullptr);
}

TEST(EngineMessages, HeaderValuesSurviveRoundTrip)
{
    // These turns catch a header cut to 32 bits: 1 << 40 would come back as 0, and 0xFFFFFFFF as
    // -1 if it were then sign-extended. -1 is also the turn that pings and seeds are made with
    // here.
    for (std::int64_t turn : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 40,
                              std::int64_t{0x7FFFFFFFFFFFFFFF}, std::int64_t{0xFFFFFFFF}})
    {
        SCOPED_TRACE(turn);
        RefPtr<Ping> ping(new Ping(5, turn, -1, 123));
        RefPtr<Ping> back = ReadOne<Ping>(Serialise(ping.Get()));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->phase, 5);
        EXPECT_EQ(back->turn, turn);
        EXPECT_EQ(back->playerIndex, -1);
        EXPECT_EQ(back->sequence, 123);
    }
}

TEST(EngineMessages, FrameCarriesEventsInOrder)
{
    RefPtr<ClientFrame> frame(new ClientFrame);
    frame->phase = 4;
    frame->turn = 40;
    frame->AddEvent(new TestOrder(4, 1));
    frame->AddEvent(new SeedRandom(0, -1, -1, 99));
    // Phase 0 differs from the frame's phase 4, so the check after reading shows that an event
    // keeps its own header and does not take over the frame's.
    frame->AddEvent(new TestOrder(0, 3));
    frame->AddEvent(nullptr);  // ignored
    ASSERT_EQ(frame->GetCount(), 3);
    const Bytes bytes = Serialise(frame.Get());
    EXPECT_EQ(static_cast<int>(bytes.size()), frame->GetSerializedSize());
    // The client frame's extra byte comes after all its events, so it is the last byte of the
    // message.
    EXPECT_EQ(bytes.back(), 0);

    bool whole = false;
    RefPtr<ClientFrame> back = ReadOne<ClientFrame>(bytes, &whole);
    ASSERT_TRUE(back);
    EXPECT_TRUE(whole);
    EXPECT_EQ(back->extra, 0);
    ASSERT_EQ(back->GetCount(), 3);
    EXPECT_EQ(static_cast<TestOrder*>(back->At(0))->value, 1);
    EXPECT_EQ(static_cast<SeedRandom*>(back->At(1))->seed, 99);
    EXPECT_EQ(static_cast<TestOrder*>(back->At(2))->value, 3);
    EXPECT_EQ(back->At(2)->phase, 0);
    EXPECT_EQ(Serialise(back.Get()), bytes);
}

// A host frame holding `inner` events, written by hand.
Bytes HostFrameWith(std::int32_t count, std::initializer_list<Bytes> inner)
{
    // The count is written as given and never compared with `inner`, which lets the tests claim
    // more, fewer or negative numbers of events.
    Bytes b = Cat({Str("HostFrame"), Header(4, 10, -3), I32(count)});
    for (const Bytes& e : inner) b.insert(b.end(), e.begin(), e.end());
    return b;
}

// Two outcomes are kept apart. A class the reader cannot use as an event ends the list but leaves
// the frame usable; a frame inside a frame, an impossible count or missing bytes lose the whole
// message.
TEST(EngineMessages, FrameStopsAtUnknownClassAndRefusesNestingAndBadCounts)
{
    const Bytes first = Cat({Str("TestOrder"), Header(4, 10, 0), I32(1)});
    const Bytes unknown = Cat({Str("NoSuchEvent"), Header(4, 10, 0), I32(2)});
    const Bytes third = Cat({Str("TestOrder"), Header(4, 10, 0), I32(3)});

    // An unregistered second class ends the list there; the frame keeps the first
    // event and the message still gives that one frame.
    {
        // The third event is well formed but is lost as well: an event carries no length of its
        // own, so past an unknown class the reader cannot tell where the next one begins.
        const Bytes bytes = HostFrameWith(3, {first, unknown, third});
        RefPtr<Packet> packet(new Packet(bytes.data(), static_cast<int>(bytes.size())));
        auto* frame = dynamic_cast<HostFrame*>(packet->GetObject());
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->GetCount(), 1);
        EXPECT_EQ(static_cast<TestOrder*>(frame->At(0))->value, 1);
    }
    // A registered class that is not an event ends the list the same way.
    {
        const Bytes notAnEvent = Cat({Str("GroupList"), I32(0), I32(0)});
        const Bytes bytes = HostFrameWith(2, {first, notAnEvent});
        RefPtr<Packet> packet(new Packet(bytes.data(), static_cast<int>(bytes.size())));
        auto* frame = dynamic_cast<HostFrame*>(packet->GetObject());
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->GetCount(), 1);
        EXPECT_EQ(static_cast<TestOrder*>(frame->At(0))->value, 1);
    }
    // A client frame stopped early has no extra byte to read: it keeps its first
    // event, even when the unknown class name is the last thing in the message.
    {
        const Bytes bytes = Cat({Str("ClientFrame"), Header(4, 10, -3), I32(2), first, Str("NoSuchEvent")});
        RefPtr<Packet> packet(new Packet(bytes.data(), static_cast<int>(bytes.size())));
        auto* frame = dynamic_cast<ClientFrame*>(packet->GetObject());
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->GetCount(), 1);
        EXPECT_EQ(frame->extra, 0);
    }
    // Refused whole: a frame inside a frame, a count that cannot fit, a negative count,
    // and an event cut short.
    const Bytes nested = HostFrameWith(2, {first, HostFrameWith(0, {})});
    // The inner client frame is complete, extra byte included, so the nesting is the only ground
    // for refusing it.
    const Bytes nestedClient =
        HostFrameWith(1, {Cat({Str("ClientFrame"), Header(4, 10, -3), I32(0), Bytes{0}})});
    // "Frame" is registered but yields no object. It must be refused like the other frames and not
    // treated as an unknown name, which would only end the list.
    const Bytes bareFrame = HostFrameWith(1, {Cat({Str("Frame"), Header(4, 10, -3), I32(0)})});
    const Bytes huge = HostFrameWith(0x7FFFFFFF, {first});
    const Bytes tooMany = HostFrameWith(2, {first});  // 29 bytes left cannot hold 2 events
    const Bytes negative = HostFrameWith(-1, {first});
    Bytes cut = HostFrameWith(1, {first});
    // Only the last byte of the order's value goes. Its name and header still read in full, so the
    // failure comes in the event's own field.
    cut.pop_back();
    for (const Bytes* bad : std::initializer_list<const Bytes*>{&nested, &nestedClient, &bareFrame, &huge,
                                                                &tooMany, &negative, &cut})
    {
        SCOPED_TRACE(bad->size());
        ObjectStream in;
        EXPECT_FALSE(in.ReadBuffer(bad->data(), static_cast<int>(bad->size()), 0));
        EXPECT_EQ(in.GetCount(), 0);
        // The same bytes through a packet: the refusal shows as a null object, which is what a
        // caller has to test for.
        RefPtr<Packet> packet(new Packet(bad->data(), static_cast<int>(bad->size())));
        EXPECT_EQ(packet->GetObject(), nullptr);
    }
}

// Every cut and many random byte changes of the valid messages: no read outside
// the bytes (the sanitizer build watches), no crash, never more than one object
// from a message.
TEST(EngineMessages, CutAndCorruptedMessagesAreSafe)
{
    RefPtr<ClientFrame> frame(new ClientFrame);
    frame->AddEvent(new TestOrder(4, 1));
    frame->AddEvent(new SeedRandom(0, -1, -1, 5));
    RefPtr<Ping> ping(new Ping(0, -1, 1, 2));
    RefPtr<HostFrame> empty(new HostFrame);
    // A fixed seed makes every run try the same changes, so a failure can be repeated.
    std::mt19937 gen(7);
    for (const Bytes& valid : {Serialise(frame.Get()), Serialise(ping.Get()), Serialise(empty.Get())})
    {
        // Runs from the empty message up to one byte short. For the client frame that last cut
        // removes just the extra byte, and the message is refused: the byte may be absent only
        // when the event list stopped early.
        for (std::size_t cut = 0; cut < valid.size(); ++cut)
        {
            Bytes b(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(cut));
            RefPtr<Packet> p(new Packet(b.data(), static_cast<int>(b.size())));
            EXPECT_EQ(p->GetObject(), nullptr) << "cut at " << cut;
        }
        for (int round = 0; round < 3000; ++round)
        {
            Bytes b = valid;
            const int changes = 1 + static_cast<int>(gen() % 4);
            // A change can hit the same place twice or write the value already there, so a round
            // may leave the message valid. That is why an object is allowed here, while every cut
            // must give none.
            for (int c = 0; c < changes; ++c) b[gen() % b.size()] = static_cast<std::uint8_t>(gen());
            RefPtr<Packet> p(new Packet(b.data(), static_cast<int>(b.size())));
            if (HB_Util::Object* o = p->GetObject())
            {
                // Whatever still parses may not claim more content than arrived. A frame whose
                // list stopped early passes too, as the events it dropped no longer count towards
                // its size.
                EXPECT_LE(o->GetSerializedSize(), static_cast<int>(b.size()));
            }
        }
    }
}

TEST(EngineMessages, PacketHoldsExactlyOneObject)
{
    RefPtr<Ping> ping(new Ping(0, -1, 0, 4));
    RefPtr<Packet> out(new Packet(ping.Get()));
    // The packet hands back the very object it was given, not a copy.
    EXPECT_EQ(out->GetObject(), ping.Get());
    const std::vector<std::uint8_t>* bytes = out->Serialize();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, Serialise(ping.Get()));

    // Two valid messages back to back are refused altogether; the first is not taken on its own.
    Bytes two = Cat({*bytes, *bytes});
    RefPtr<Packet> in(new Packet(two.data(), static_cast<int>(two.size())));
    EXPECT_EQ(in->GetObject(), nullptr);
    RefPtr<Packet> none(new Packet(nullptr));
    EXPECT_EQ(none->GetObject(), nullptr);
    // A packet without an object still gives a byte buffer, an empty one, so null and empty are
    // different answers.
    ASSERT_NE(none->Serialize(), nullptr);
    EXPECT_TRUE(none->Serialize()->empty());
}

TEST(EngineMessages, SeedRandomReseedsBothGenerators)
{
    RefPtr<SeedRandom> seed(new SeedRandom(0, -1, -1, 1));
    HB_Util::srand(999);
    // Seeding with 999 and drawing once moves the generator well away from the state expected
    // below, so the checks cannot pass on a leftover state.
    HB_Util::rand();
    seed->Execute();
    EXPECT_EQ(HB_Util::GetKitRandomSeed(), 1u);
    EXPECT_EQ(HB_Util::rand(), 41);  // the same stream as srand(1) anywhere
    const std::uint32_t afterOne = HB_Util::GetRandState();
    // Running the event again must start the stream over. One draw after each run leaves the same
    // state; if the second run did nothing, the state would be two draws along.
    seed->Execute();
    HB_Util::rand();
    EXPECT_EQ(HB_Util::GetRandState(), afterOne);
}

// The message fuzz target's committed seeds hold every registered event
// class, bare and in a client and a host frame, to each side, and each seed
// reads back as the message it names.
TEST(EngineMessages, TheFuzzSeedsHoldEveryEventClass)
{
    // The test needs HB_SOURCE_DIR in its environment, naming the root of the source tree, and
    // fails without it.
    const char* source = std::getenv("HB_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::filesystem::path corpus = std::filesystem::path(source) / "fuzz" / "corpus" / "messages";
    int classes = 0;
    for (const std::string& name : HB_Util::ClassRegistry::Keys())
    {
        const HB_Util::ObjectCreator create = HB_Util::ClassRegistry::FindCreator(name);
        // An abstract class such as Frame has no creator. The probe is then null, the cast below
        // gives null, and the class is passed over.
        RefPtr<HB_Util::Object> probe(create ? create() : nullptr);
        const auto* event = dynamic_cast<const Event*>(probe.Get());
        // TestOrder is this test program's own.
        if (!event || dynamic_cast<const HB_Net::Frame*>(event) || name == TestOrder::ClassInfo.name)
            continue;
        ++classes;
        // Two sides times three forms: a newly registered event class needs six seed files, named
        // as class, form, side, before this test passes again.
        for (const char* side : {"_to_host", "_to_client"})
            for (const char* form : {"_bare", "_in_client_frame", "_in_host_frame"})
            {
                const std::string file = name + form + side;
                SCOPED_TRACE(file);
                std::ifstream in(corpus / file, std::ios::binary);
                ASSERT_TRUE(in) << "no seed " << file;
                const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
                // At least one message byte must follow the side byte, or the packet below would
                // be built from nothing.
                ASSERT_GT(bytes.size(), 1u);
                // The first byte is not part of the message. It tells which side receives it, 0
                // for the host and 1 for the client, and is skipped when the packet is built.
                EXPECT_EQ(bytes[0], std::string(side) == "_to_host" ? 0 : 1);
                RefPtr<Packet> packet(new Packet(bytes.data() + 1, static_cast<int>(bytes.size() - 1)));
                const HB_Util::Object* object = packet->GetObject();
                ASSERT_NE(object, nullptr);
                const HB_Util::Object* carried = object;
                if (std::string(form) != "_bare")
                {
                    const auto* frame = dynamic_cast<const HB_Net::Frame*>(object);
                    ASSERT_NE(frame, nullptr);
                    // Compares two truths, so it also fails when a host frame seed in fact holds a
                    // client frame.
                    EXPECT_EQ(frame->GetClass() == &ClientFrame::ClassInfo,
                              std::string(form) == "_in_client_frame");
                    ASSERT_EQ(frame->GetCount(), 1);
                    carried = frame->At(0);
                }
                EXPECT_EQ(std::string(carried->GetClass()->name), name);
            }
    }
    // A lower bound, so new classes may be added freely. It keeps the loop from passing with
    // little or nothing checked if classes drop out of the registry.
    EXPECT_GE(classes, 31);
}

TEST(EventQueue, ReferencesAndOrder)
{
    EventQueue queue;
    // On an empty queue Pop gives false, Clear does nothing and Front gives null. Pushing null
    // gives null back and queues nothing.
    EXPECT_FALSE(queue.Pop());
    queue.Clear();
    EXPECT_EQ(queue.Push(nullptr), nullptr);
    EXPECT_EQ(queue.Front(), nullptr);

    RefPtr<TestOrder> a(new TestOrder(4, 1));
    RefPtr<TestOrder> b(new TestOrder(4, 2));
    EXPECT_EQ(queue.Push(a.Get()), a.Get());
    queue.Push(a.Get());
    queue.Push(b.Get());
    // The same event may be queued twice, and each entry holds its own reference: one here and two
    // in the queue make 3. The two pops give both back, leaving 1.
    EXPECT_EQ(a->RefCount(), 3);
    EXPECT_EQ(queue.GetCount(), 3);
    EXPECT_EQ(queue.Front(), a.Get());
    EXPECT_TRUE(queue.Pop());
    EXPECT_TRUE(queue.Pop());
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(queue.Front(), b.Get());
    queue.Clear();
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(queue.GetCount(), 0);
}

}  // namespace
