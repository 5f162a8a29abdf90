#include "util/object_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/sys/diag.h"

#include "support/test_env.h"
#include "util/archive.h"

namespace
{
using HB_Util::ClassDescriptor;
using HB_Util::Object;
using HB_Util::ObjectStream;

// A record with one field of each kind the game streams.
class TestRecord : public Object
{
public:
    static const ClassDescriptor ClassInfo;
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT
    template <class Archive>
    void Serialize(Archive& ar)
    {
        Object::Serialize(ar);
        ar.Value(number);
        ar.Value(real);
        ar.Value(flag);
        ar.Text(text);
    }
    std::int32_t number = 0;
    float real = 0;
    std::uint8_t flag = 0;
    std::string text;
};
const ClassDescriptor TestRecord::ClassInfo{&Object::ClassInfo, "TestRecord"};
[[maybe_unused]] const int registered = HB_Util::RegisterClass<TestRecord>();

// A class that declares fewer bytes than it writes.
class Liar : public TestRecord
{
public:
    int GetSerializedSize() const override { return TestRecord::GetSerializedSize() - 2; }
};

// The other way round: declares one byte more than it writes.
class Understater : public TestRecord
{
public:
    int GetSerializedSize() const override { return TestRecord::GetSerializedSize() + 1; }
};

// Known by name, but its factory yields nothing (as an abstract class's does).
Object* NoObject(ObjectStream&)
{
    return nullptr;
}
[[maybe_unused]] const int registeredNoObject = HB_Util::ClassRegistry::Register("NoObject", &NoObject);

// Captures the debug lines while it lives; restores the old sink even when a test fails.
class DebugCapture
{
public:
    DebugCapture() : old_(sys::SetDebugSink([this](std::string_view t) { text += t; })) {}
    ~DebugCapture() { sys::SetDebugSink(old_); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    std::string text;

private:
    sys::DebugSink old_;
};

std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> Bytes(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::string Str(std::int32_t n)
{
    return std::string(reinterpret_cast<const char*>(&n), 4);
}

std::string StreamString(const std::string& s)
{
    return Str(static_cast<std::int32_t>(s.size())) + s;
}

TestRecord* MakeRecord(const std::string& name, int number)
{
    auto* r = new TestRecord;
    r->SetName(name);
    r->number = number;
    r->real = 2.5f;
    r->flag = 1;
    r->text = "hello";
    return r;
}

std::vector<std::uint8_t> TwoRecordBlock()
{
    ObjectStream s;
    s.Add(MakeRecord("first", 7));
    s.Add(MakeRecord("second", -3));
    std::vector<std::uint8_t> block;
    EXPECT_TRUE(s.WriteBuffer(block));
    return block;
}

TEST(ObjectStream, EmptyFileIsExactlyTheHeader)
{
    hbtest::TempWorkDir dir;
    ObjectStream s;
    ASSERT_TRUE(s.WriteFile("game\\empty.sav") == false);  // folder missing: nothing written
    std::filesystem::create_directories("game");
    ASSERT_TRUE(s.WriteFile("GAME\\empty.sav"));
    EXPECT_EQ(ReadAll(dir.Path() / "game/empty.sav"), std::string("\x01\0\0\0\x0A\0\0\0", 8));

    ObjectStream in;
    EXPECT_TRUE(in.ReadFile("game\\EMPTY.SAV"));
    EXPECT_EQ(in.GetCount(), 0);
}

TEST(ObjectStream, FileRoundTripAndVersionAcceptance)
{
    hbtest::TempWorkDir dir;
    ObjectStream out;
    out.Add(MakeRecord("r", 42));
    ASSERT_TRUE(out.WriteFile("r.sav"));
    std::string file = ReadAll(dir.Path() / "r.sav");
    std::string block = file.substr(8);

    struct Case
    {
        const char* what;
        std::string bytes;
        bool accepted;
        int major, minor;
    } cases[] = {
        {"version 2.5", std::string("\x02\xFF\xFF\xFF\x05\0\0\0", 8) + block, true, 2, 5},
        {"version 9.99", std::string("\x09\0\0\0\x63\0\0\0", 8) + block, true, 9, 99},
        {"major 10", std::string("\x0A\0\0\0\x0A\0\0\0", 8) + block, false, 0, 0},
        {"minor 100", std::string("\x01\0\0\0\x64\0\0\0", 8) + block, false, 0, 0},
        {"seven bytes", std::string("\x01\0\0\0\x0A\0\0", 7), false, 0, 0},
        {"unknown class", file.substr(0, 8) + StreamString("Bogus") + StreamString("x"), false, 0, 0},
        {"truncated block", file.substr(0, file.size() - 1), false, 0, 0},
        {"version 2.5, truncated block",
         std::string("\x02\0\0\0\x05\0\0\0", 8) + block.substr(0, block.size() - 1), false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dir.Write("case.sav", c.bytes);
        ObjectStream in;
        in.Add(MakeRecord("old", 1));
        bool ok = in.ReadFile("case.sav");
        EXPECT_EQ(ok, c.accepted);
        if (c.accepted)
        {
            ASSERT_EQ(in.GetCount(), 1);
            auto* r = static_cast<TestRecord*>(in.GetAt(0));
            EXPECT_EQ(r->GetName(), "r");
            EXPECT_EQ(r->number, 42);
            EXPECT_EQ(r->text, "hello");
            EXPECT_EQ(in.GetVersionMajor(), c.major);
            EXPECT_EQ(in.GetVersionMinor(), c.minor);
        }
        else
        {
            // A refused file leaves the list and the version as they were.
            ASSERT_EQ(in.GetCount(), 1);
            EXPECT_EQ(in.GetAt(0)->GetName(), "old");
            EXPECT_EQ(in.GetVersionMajor(), 1);
            EXPECT_EQ(in.GetVersionMinor(), 10);
        }
    }
    ObjectStream missing;
    EXPECT_FALSE(missing.ReadFile("missing.sav"));
}

TEST(ObjectStream, UnknownClassAndAbstractFactoryStopTheRead)
{
    std::vector<std::uint8_t> good = TwoRecordBlock();
    // [record, "Bogus", record]: one object, then failure.
    ObjectStream one;
    one.Add(MakeRecord("first", 7));
    std::vector<std::uint8_t> first;
    ASSERT_TRUE(one.WriteBuffer(first));
    for (const char* badClass : {"Bogus", "Object"})
    {
        SCOPED_TRACE(badClass);
        std::vector<std::uint8_t> block = first;
        auto bogus = Bytes(StreamString(badClass) + StreamString("name"));
        block.insert(block.end(), bogus.begin(), bogus.end());
        block.insert(block.end(), first.begin(), first.end());
        ObjectStream in;
        EXPECT_FALSE(in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0));
        ASSERT_EQ(in.GetCount(), 1);
        EXPECT_EQ(in.GetAt(0)->GetName(), "first");
    }
}

TEST(ObjectStream, StringEncodings)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string text;
        bool ok;
    } cases[] = {
        {"zero length", Str(0), "", true},
        {"negative length", Str(-5), "", true},
        {"embedded zero", Str(5) + std::string("ab\0cd", 5), "ab", true},
        {"length past end", Str(6) + "abc", "", false},
        {"huge length", Str(0x7FFFFFFF) + "abc", "", false},
        {"short length field", std::string("\x03\0", 2), "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // name = the string under test; the class's fields follow.
        std::string rest = Str(1) + Str(0) + std::string(1, '\0') + StreamString("t");
        std::string block = StreamString("TestRecord") + c.bytes + (c.ok ? rest : "");
        ObjectStream in;
        bool ok = in.ReadBuffer(reinterpret_cast<const std::uint8_t*>(block.data()),
                                static_cast<int>(block.size()), 0);
        EXPECT_EQ(ok, c.ok);
        if (c.ok)
        {
            ASSERT_EQ(in.GetCount(), 1);
            EXPECT_EQ(in.GetAt(0)->GetName(), c.text);
            EXPECT_EQ(static_cast<TestRecord*>(in.GetAt(0))->number, 1);  // cursor moved past every byte
        }
        else
        {
            EXPECT_EQ(in.GetCount(), 0);  // a partly read object is never listed
        }
    }
}

TEST(ObjectStream, ListHoldsReferences)
{
    ObjectStream s;
    TestRecord* r = MakeRecord("r", 1);
    EXPECT_TRUE(s.Add(r));
    EXPECT_FALSE(s.Add(r));
    EXPECT_FALSE(s.Add(nullptr));
    EXPECT_EQ(s.GetCount(), 1);
    EXPECT_EQ(r->RefCount(), 1);
    EXPECT_EQ(s.GetAt(1), nullptr);
    EXPECT_EQ(s.GetAt(-1), nullptr);
    EXPECT_EQ(s.GetSerializedSize(), r->GetSerializedSize());
}

TEST(ObjectStream, WriteBufferRefusesAClassThatMisstatesItsSize)
{
    ObjectStream s;
    s.Add(new Liar);
    std::vector<std::uint8_t> block{1, 2};
    EXPECT_FALSE(s.WriteBuffer(block));
    EXPECT_TRUE(block.empty());

    // Writing fewer bytes than declared, alone or made up by a neighbour's extra bytes.
    for (bool withLiar : {false, true})
    {
        SCOPED_TRACE(withLiar);
        ObjectStream pair;
        pair.Add(new Understater);
        if (withLiar)
        {
            pair.Add(new Understater);
            pair.Add(new Liar);  // two bytes more than declared: the total matches
            ASSERT_EQ(pair.GetSerializedSize(), 3 * TestRecord().GetSerializedSize());
        }
        block = {1, 2};
        EXPECT_FALSE(pair.WriteBuffer(block));
        EXPECT_TRUE(block.empty());
    }
}

// A factory that yields nothing stops the read even where the bytes after the
// class name would read on as a good object.
TEST(ObjectStream, FactoryYieldingNothingStopsTheRead)
{
    const std::vector<std::uint8_t> record = TwoRecordBlock();
    std::vector<std::uint8_t> block = Bytes(StreamString("NoObject"));
    block.insert(block.end(), record.begin(), record.end());
    ObjectStream in;
    EXPECT_FALSE(in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0));
    EXPECT_EQ(in.GetCount(), 0);
    // Without the stray name the same bytes read whole.
    EXPECT_TRUE(in.ReadBuffer(record.data(), static_cast<int>(record.size()), 0));
    EXPECT_EQ(in.GetCount(), 2);
}

// No registration header is included here: the game's classes are known anyway.
TEST(ObjectStream, SavedGameObjectReadsWithoutARegistrationHeader)
{
    hbtest::TempWorkDir dir;
    // File header 1, 10; i32 8 "scenario", no object name, version slot 0, group count 5.
    dir.Write("scenario.sav", Str(1) + Str(10) + StreamString("scenario") + Str(0) + Str(0) + Str(5));
    ObjectStream in;
    ASSERT_TRUE(in.ReadFile("scenario.sav"));
    ASSERT_EQ(in.GetCount(), 1);
    EXPECT_STREQ(in.GetAt(0)->GetClass()->name, "scenario");
}

TEST(ObjectStream, UnknownClassNameIsReported)
{
    DebugCapture debug;
    std::string block = StreamString("NoSuchClass") + StreamString("");
    ObjectStream in;
    EXPECT_FALSE(in.ReadBuffer(reinterpret_cast<const std::uint8_t*>(block.data()),
                               static_cast<int>(block.size()), 0));
    EXPECT_EQ(debug.text, "ObjectStream::ReadBuffer() - unknown class name \"NoSuchClass\"\n");
    // A name from outside cannot write control bytes or a long line into the log.
    debug.text.clear();
    block = StreamString("A\n\"B" + std::string(100, 'c')) + StreamString("");
    EXPECT_FALSE(in.ReadBuffer(reinterpret_cast<const std::uint8_t*>(block.data()),
                               static_cast<int>(block.size()), 0));
    EXPECT_EQ(debug.text, "ObjectStream::ReadBuffer() - unknown class name \"A\\x0A\\x22B" +
                              std::string(60, 'c') + "...\"\n");
}

// Counts every call the stream makes into its objects: sizing, writing and reading.
long long objectCalls = 0;

class CountedRecord : public TestRecord
{
public:
    static const ClassDescriptor ClassInfo;
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
    int GetSerializedSize() const override
    {
        ++objectCalls;
        return TestRecord::GetSerializedSize();
    }
    HB_Util::ObjectStream& Write(HB_Util::ObjectStream& stream) const override
    {
        ++objectCalls;
        return TestRecord::Write(stream);
    }
    void Read(HB_Util::ObjectStream& stream) override
    {
        ++objectCalls;
        TestRecord::Read(stream);
    }
};
const ClassDescriptor CountedRecord::ClassInfo{&TestRecord::ClassInfo, "CountedRecord"};
[[maybe_unused]] const int registeredCounted = HB_Util::RegisterClass<CountedRecord>();

// Listing and reading many objects costs the same per object however long the list: a
// sizing or write pass per object would make the cost grow with the square of the count.
// (The time per object, including the duplicate check of Add, is measured in bench/.)
TEST(ObjectStream, LongListsBuildAndReadInLinearTime)
{
    const auto callsPerObject = [](int n)
    {
        objectCalls = 0;
        ObjectStream out;
        for (int i = 0; i < n; ++i) EXPECT_TRUE(out.Add(new CountedRecord));
        std::vector<std::uint8_t> block;
        EXPECT_TRUE(out.WriteBuffer(block));
        ObjectStream in;
        EXPECT_TRUE(in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0));
        EXPECT_EQ(in.GetCount(), n);
        EXPECT_NE(dynamic_cast<CountedRecord*>(in.GetAt(n - 1)), nullptr);
        EXPECT_FALSE(in.Add(in.GetAt(n / 2)));  // still no duplicates
        return static_cast<double>(objectCalls) / n;
    };
    const double small = callsPerObject(1000);
    EXPECT_GE(small, 2.0);  // at least a write and a read each
    EXPECT_LE(small, 8.0);
    EXPECT_DOUBLE_EQ(callsPerObject(16000), small);
}

// Every prefix of a valid block, and many random mutations, read without
// touching memory outside the block; a prefix never reads whole.
TEST(ObjectStream, TruncatedAndMutatedBlocksFailCleanly)
{
    DebugCapture quiet;  // every mutated class name is reported
    std::vector<std::uint8_t> good = TwoRecordBlock();
    for (std::size_t cut = 1; cut < good.size(); ++cut)
    {
        std::vector<std::uint8_t> prefix(good.begin(), good.begin() + static_cast<long>(cut));
        ObjectStream in;
        bool ok = in.ReadBuffer(prefix.data(), static_cast<int>(prefix.size()), 0);
        EXPECT_FALSE(ok && in.GetCount() == 2) << "cut " << cut;
    }
    std::mt19937 rng(1234);
    for (int round = 0; round < 20000; ++round)
    {
        std::vector<std::uint8_t> bytes = good;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e)
        {
            std::size_t at = rng() % bytes.size();
            switch (rng() % 3)
            {
                case 0:
                    bytes[at] = static_cast<std::uint8_t>(rng());
                    break;
                case 1:
                    bytes.resize(at);
                    break;
                default:
                    bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<std::uint8_t>(rng()));
                    break;
            }
            if (bytes.empty()) bytes.push_back(0);
        }
        ObjectStream in;
        in.ReadBuffer(bytes.data(), static_cast<int>(bytes.size()), 0);
        EXPECT_LE(in.GetCount(), 3);
    }
}

}  // namespace
