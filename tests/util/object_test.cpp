#include "util/object.h"
#include "util/object_stream.h"

#include <gtest/gtest.h>

#include "util/archive.h"

namespace
{
using HB_Util::ClassDescriptor;
using HB_Util::Object;
using HB_Util::ObjectStream;
using HB_Util::RefPtr;

// A concrete test class; counts destructions.
class Probe : public Object
{
public:
    static const ClassDescriptor ClassInfo;
    static int destroyed;
    ~Probe() override { ++destroyed; }
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
};
const ClassDescriptor Probe::ClassInfo{&Object::ClassInfo, "Object"};  // streams as "Object"
int Probe::destroyed = 0;

class Sibling : public Object
{
public:
    static const ClassDescriptor ClassInfo;
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
};
const ClassDescriptor Sibling::ClassInfo{&Object::ClassInfo, "Sibling"};

class Child : public Probe
{
public:
    static const ClassDescriptor ClassInfo;
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
};
const ClassDescriptor Child::ClassInfo{&Probe::ClassInfo, "Child"};

Object* NullFactory(ObjectStream&)
{
    return nullptr;
}

TEST(Object, FindKindAndSizes)
{
    Probe p;
    EXPECT_EQ(p.Find(""), &p);
    p.SetName("abc");
    EXPECT_EQ(p.Find("abc"), &p);
    EXPECT_EQ(p.Find("ABC"), nullptr);
    EXPECT_EQ(p.GetSerializedSize(), 17);  // "Object" 6 + "abc" 3 + two lengths
    EXPECT_EQ(p.GetMemorySize(), 39);
    EXPECT_EQ(p.Checksum(), 0);

    Child c;
    EXPECT_TRUE(c.IsKindOf(Child::ClassInfo));
    EXPECT_TRUE(c.IsKindOf(Probe::ClassInfo));
    EXPECT_TRUE(c.IsKindOf(Object::ClassInfo));
    EXPECT_FALSE(c.IsKindOf(Sibling::ClassInfo));
    EXPECT_FALSE(p.IsKindOf(Child::ClassInfo));
}

TEST(Object, WriteProducesExactlyTheDeclaredBytes)
{
    ObjectStream s;
    Probe* p = new Probe;
    p->SetName("abc");
    ASSERT_TRUE(s.Add(p));
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(s.WriteBuffer(block));
    // i32 6, "Object", i32 3, "abc"
    const std::vector<std::uint8_t> expected = {6,   0, 0, 0, 'O', 'b', 'j', 'e', 'c',
                                                't', 3, 0, 0, 0,   'a', 'b', 'c'};
    EXPECT_EQ(block, expected);
}

TEST(RefPtr, CountsAndDeletesOnce)
{
    Probe::destroyed = 0;
    Probe* raw = new Probe;
    {
        RefPtr<Probe> a(raw);
        EXPECT_EQ(raw->RefCount(), 1);
        a = raw;  // the same pointer changes nothing
        EXPECT_EQ(raw->RefCount(), 1);
        RefPtr<Probe> b = a;
        EXPECT_EQ(raw->RefCount(), 2);
        b = nullptr;
        EXPECT_EQ(raw->RefCount(), 1);
        EXPECT_EQ(Probe::destroyed, 0);
        a = nullptr;  // the last holder lets go
        EXPECT_EQ(Probe::destroyed, 1);
        EXPECT_FALSE(a);
    }
    EXPECT_EQ(Probe::destroyed, 1);

    // Reassigning to a new object releases the old one.
    RefPtr<Probe> c(new Probe);
    c = new Probe;
    EXPECT_EQ(Probe::destroyed, 2);
    c.Reset();
    EXPECT_EQ(Probe::destroyed, 3);
}

TEST(ClassRegistry, FirstRegistrationWins)
{
    // "Object" was registered by the program before its first test, as the game's start-up does.
    EXPECT_NE(HB_Util::ClassRegistry::FindFactory("Object"), nullptr);
    auto first = HB_Util::ClassRegistry::FindFactory("Object");
    HB_Util::ClassRegistry::Register("Object", &NullFactory);
    EXPECT_EQ(HB_Util::ClassRegistry::FindFactory("Object"), first);
    EXPECT_EQ(HB_Util::ClassRegistry::FindFactory("object"), nullptr);  // case-sensitive
    EXPECT_EQ(HB_Util::ClassRegistry::FindFactory("Nothing"), nullptr);
}

// Every registered class: a default object writes exactly its declared size,
// feeds its state hash exactly the bytes it writes, reads back into an object
// of the same class that writes the same bytes, and refuses every cut of them.
TEST(ClassRegistry, EveryRegisteredClassRoundTrips)
{
    int concrete = 0;
    for (const std::string& key : HB_Util::ClassRegistry::Keys())
    {
        SCOPED_TRACE(key);
        HB_Util::ObjectCreator create = HB_Util::ClassRegistry::FindCreator(key);
        if (!create) continue;  // abstract: its factory yields none
        ++concrete;
        ObjectStream out;
        Object* o = create();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(std::string(o->GetClass()->name), key);
        o->SetName("round trip");
        ASSERT_TRUE(out.Add(o));
        std::vector<std::uint8_t> block;
        ASSERT_TRUE(out.WriteBuffer(block));
        EXPECT_EQ(static_cast<int>(block.size()), o->GetSerializedSize());

        HB_Util::StateHash fed, written;
        o->FeedHash(fed);
        written.Add(block.data(), block.size());
        EXPECT_EQ(fed.Value(), written.Value());

        ObjectStream in;
        ASSERT_TRUE(in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0));
        ASSERT_EQ(in.GetCount(), 1);
        EXPECT_EQ(in.GetAt(0)->GetClass(), o->GetClass());
        EXPECT_EQ(in.GetAt(0)->GetName(), "round trip");
        std::vector<std::uint8_t> again;
        ASSERT_TRUE(in.WriteBuffer(again));
        EXPECT_EQ(again, block);
        HB_Util::StateHash back;
        in.GetAt(0)->FeedHash(back);
        EXPECT_EQ(back.Value(), fed.Value());

        for (std::size_t cut = 1; cut < block.size(); ++cut)
        {
            ObjectStream part;
            EXPECT_FALSE(part.ReadBuffer(block.data(), static_cast<int>(cut), 0)) << "cut " << cut;
            EXPECT_EQ(part.GetCount(), 0) << "cut " << cut;
        }
    }
    EXPECT_GE(concrete, 10);  // the common classes the program registered
}

}  // namespace

namespace
{
// The stream keys of the classes built so far; the list grows to the game's 44
// names as their modules land.
TEST(ClassRegistry, KnowsTheGameKeys)
{
    const char* keys[] = {"Object",   "Frame",      "ClientFrame", "HostFrame",
                          "Ping",     "SeedRandom", "AIOptionsC",  "_ScenarioOptionsStreamer",
                          "Event",    "GroupList",  "CPlayer",     "soldier",
                          "scenario", "full_group"};
    for (const char* k : keys) EXPECT_NE(HB_Util::ClassRegistry::FindFactory(k), nullptr) << k;
    // Abstract classes are known but yield nothing.
    for (const char* k : {"Object", "Frame", "Event"})
        EXPECT_EQ(HB_Util::ClassRegistry::FindCreator(k), nullptr) << k;
}
}  // namespace
