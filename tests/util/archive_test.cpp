/*
 * Checks that a single Serialize template per class drives writing, size, hashing and reading
 * alike. Everything holds the field kinds under test, and DefaultBytes spells out by hand the
 * bytes its default object must give. The tests compare the two, then cut and patch those bytes at
 * computed offsets to see which reads fail and what survives. A last test pins the hash itself to
 * known values.
 */
#include "util/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/test_env.h"

namespace
{
using HB_Util::ClassDescriptor;
using HB_Util::Object;
using HB_Util::ObjectStream;

// Not an Object, so it goes into the stream without a class name: 3 bytes each, 2 for a and 1 for
// b, with none of the padding the struct may have in memory.
struct Pair
{
    std::int16_t a = 0;
    std::int8_t b = 0;
    template <class Archive>
    void Serialize(Archive& ar)
    {
        ar.Value(a);
        ar.Value(b);
    }
    bool operator==(const Pair&) const = default;
};

class Inner : public Object
{
public:
    static const ClassDescriptor ClassInfo;
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT
    template <class Archive>
    void Serialize(Archive& ar)
    {
        // The order of the calls is the order of the bytes, so the base part has to stay first.
        Object::Serialize(ar);
        ar.Value(value);
    }
    std::int32_t value = 0;
};
const ClassDescriptor Inner::ClassInfo{&Object::ClassInfo, "Inner"};

// Every kind of field an archive knows, with a range check and a field that
// older files lack.
class Everything : public Object
{
public:
    static const ClassDescriptor ClassInfo;
    static constexpr int kMaxPairs = 3;
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT
    template <class Archive>
    void Serialize(Archive& ar)
    {
        Object::Serialize(ar);
        // Writes 0 whatever the member holds, but reading stores what the stream has. The member
        // starts at 5 so that the difference shows.
        ar.Fixed(reserved, std::int32_t{0});
        // Two bytes, FF FF, that keep their place in the layout with no member behind them.
        ar.Unused(std::int16_t{-1});
        ar.Value(real);
        ar.Flag(flag);
        ar.Values(triple);
        ar.Text(text);
        ar.List(pairs, kMaxPairs, 3);
        ar.Nested(inner);
        if (ar.VersionAtLeast(1, 5))
            ar.Value(late);
        else if constexpr (Archive::kReading)
            late = 77;
        // Runs after the fields have been read; a negative first element fails the object.
        ar.Check(triple[0] >= 0);
    }
    std::int32_t reserved = 5;
    float real = 1.5f;
    bool flag = true;
    std::int32_t triple[3] = {1, 2, 3};
    std::string text = "hi";
    std::vector<Pair> pairs = {{0x102, 3}};
    Inner inner;
    std::uint8_t late = 9;
};
const ClassDescriptor Everything::ClassInfo{&Object::ClassInfo, "Everything"};
// Registering at start-up lets a stream create an Everything from the class name it reads. Inner
// needs no such step here, since it is a member that exists before its bytes are read.
[[maybe_unused]] const int registered = HB_Util::RegisterClass<Everything>();

// Copies the bytes as they lie in memory, so the expected text is little-endian only on a
// little-endian machine.
std::string I32(std::int32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
// A 4-byte length, then the characters without a closing zero: "hi" takes 6 bytes.
std::string Str(const std::string& s)
{
    return I32(static_cast<std::int32_t>(s.size())) + s;
}

// The bytes of a default Everything, field by field.
std::string DefaultBytes()
{
    // The explicit lengths matter, because a plain literal would end at its first zero byte. Pair
    // {0x102, 3} gives 02 01 03, and the whole object comes to 72 bytes.
    return Str("Everything") + Str("") + I32(0) /* reserved always written 0 */ + std::string("\xFF\xFF", 2) +
           std::string("\x00\x00\xC0\x3F", 4) /* 1.5f */ + std::string("\x01", 1) + I32(1) + I32(2) + I32(3) +
           Str("hi") + I32(1) + std::string("\x02\x01\x03", 3) + Str("Inner") + Str("") + I32(0) +
           std::string("\x09", 1);
}

std::vector<std::uint8_t> Write(Object* o)
{
    ObjectStream s;
    s.Add(o);
    std::vector<std::uint8_t> block;
    EXPECT_TRUE(s.WriteBuffer(block));
    return block;
}

bool Read(const std::string& bytes, ObjectStream& in)
{
    return in.ReadBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                         0);
}

TEST(Archive, OneFieldListGivesBytesSizeHashAndRead)
{
    auto* e = new Everything;
    const std::vector<std::uint8_t> block = Write(e);
    const std::string expected = DefaultBytes();
    EXPECT_EQ(std::string(block.begin(), block.end()), expected);
    Everything probe;
    // The size is computed without writing anything, and has to match the written bytes exactly.
    EXPECT_EQ(probe.GetSerializedSize(), static_cast<int>(expected.size()));

    ObjectStream in;
    ASSERT_TRUE(Read(expected, in));
    ASSERT_EQ(in.GetCount(), 1);
    auto* back = static_cast<Everything*>(in.GetAt(0));
    EXPECT_EQ(back->reserved, 0);  // what the stream holds, not what the writer had
    EXPECT_EQ(back->real, 1.5f);
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(back->triple[2], 3);
    EXPECT_EQ(back->text, "hi");
    EXPECT_EQ(back->pairs, (std::vector<Pair>{{0x102, 3}}));
    EXPECT_EQ(back->late, 9);

    // Any non-zero flag byte reads as true (never an invalid bool).
    std::string two = expected;
    // The offset adds up the fields before the flag: 14 for the class name, 4 for the empty name,
    // then 4, 2 and 4, which makes 28.
    two[Str("Everything").size() + 4 + 4 + 2 + 4] = 2;
    ASSERT_TRUE(Read(two, in));
    EXPECT_TRUE(static_cast<Everything*>(in.GetAt(0))->flag);
}

TEST(Archive, HashFollowsEveryField)
{
    auto hash = [](const Everything& e)
    {
        HB_Util::StateHash h;
        e.FeedHash(h);
        return h.Value();
    };
    const Everything base;
    const std::uint64_t h0 = hash(base);
    // Two objects built separately hash alike, so nothing such as an address gets in.
    EXPECT_EQ(hash(Everything{}), h0);
    auto changed = [&](auto change)
    {
        Everything e;
        change(e);
        return hash(e) != h0;
    };
    EXPECT_TRUE(changed([](Everything& e) { e.real = 2.0f; }));
    EXPECT_TRUE(changed([](Everything& e) { e.flag = false; }));
    EXPECT_TRUE(changed([](Everything& e) { e.triple[1] = 7; }));
    // Same length and same letters as "hi": only their order differs.
    EXPECT_TRUE(changed([](Everything& e) { e.text = "ih"; }));
    EXPECT_TRUE(changed([](Everything& e) { e.pairs[0].b = 4; }));
    EXPECT_TRUE(changed([](Everything& e) { e.pairs.push_back({}); }));
    EXPECT_TRUE(changed([](Everything& e) { e.inner.value = 1; }));
    EXPECT_TRUE(changed([](Everything& e) { e.late = 0; }));
    EXPECT_TRUE(changed([](Everything& e) { e.SetName("x"); }));
    // A field whose slot is always written the same does not move the hash.
    EXPECT_FALSE(changed([](Everything& e) { e.reserved = 99; }));
}

TEST(Archive, BadFieldsFailTheWholeRead)
{
    const std::string good = DefaultBytes();
    // Offsets in the good bytes: the list starts at 47, the nested object at 54 and the triple at
    // 29. A field added or moved in Serialize must be followed here.
    const std::size_t listAt = Str("Everything").size() + 4 + 4 + 2 + 4 + 1 + 12 + Str("hi").size();
    const std::size_t innerAt = listAt + 4 + 3;
    const std::size_t tripleAt = Str("Everything").size() + 4 + 4 + 2 + 4 + 1;
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // The damage is kept narrow. The list of 4 brings all its 12 item bytes, so only the maximum
    // of 3 can refuse it, and "InneR" has the length of "Inner", so the bytes after it stay in
    // place.
    std::vector<Case> cases = {
        {"check fails", good.substr(0, tripleAt) + I32(-1) + good.substr(tripleAt + 4)},
        {"list longer than its maximum", good.substr(0, listAt) + I32(Everything::kMaxPairs + 1) +
                                             std::string(3 * 4, '\0') + good.substr(listAt + 7)},
        {"list longer than the bytes left",
         good.substr(0, listAt) + I32(0x10000000) + good.substr(listAt + 4)},
        {"negative list length", good.substr(0, listAt) + I32(-1) + good.substr(listAt + 7)},
        {"nested object of another class", good.substr(0, innerAt) + Str("InneR") + good.substr(innerAt + 9)},
        {"trailing field missing", good.substr(0, good.size() - 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A good object first: the broken one is dropped, the read fails.
        ObjectStream in;
        EXPECT_FALSE(Read(good + c.bytes, in));
        // The count of 1 shows that the good object read before the failure is kept.
        EXPECT_EQ(in.GetCount(), 1);
    }
}

TEST(Archive, OlderFilesLackTheLaterField)
{
    hbtest::TempWorkDir dir;
    const std::string body = DefaultBytes();
    // The field came in with version 1.5: older files end one byte sooner and
    // the field takes its old default; 1.5 itself and a later major carry it
    // (a later major counts whatever its minor).
    struct Case
    {
        std::int32_t major, minor;
        bool hasField;
    } cases[] = {{1, 4, false}, {0, 99, false}, {1, 5, true}, {2, 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        // A file starts with its major and minor version, which the buffers above do not have. The
        // last byte of body is the late field, so dropping it gives the older form.
        std::string bytes = I32(c.major) + I32(c.minor) + body.substr(0, body.size() - 1);
        // 11 differs from both the member's initial 9 and the old default 77, so the result shows
        // where the value came from.
        if (c.hasField) bytes += '\x0B';
        dir.Write("old.sav", bytes);
        ObjectStream in;
        ASSERT_TRUE(in.ReadFile("old.sav"));
        ASSERT_EQ(in.GetCount(), 1);
        EXPECT_EQ(static_cast<Everything*>(in.GetAt(0))->late, c.hasField ? 11 : 77);
        // Written back, it has the current form.
        std::vector<std::uint8_t> again;
        // Writing always includes the late field, so an object from an older file now carries its
        // 77 as a real byte.
        ASSERT_TRUE(in.WriteBuffer(again));
        std::string expected = body;
        expected.back() = c.hasField ? 11 : 77;
        EXPECT_EQ(std::string(again.begin(), again.end()), expected);
    }
}

// The battle hash is 64-bit FNV-1a: the published test values pin it.
TEST(StateHash, IsFnv1a64)
{
    const auto hash = [](std::string_view s)
    {
        HB_Util::StateHash h;
        h.Add(s.data(), s.size());
        return h.Value();
    };
    EXPECT_EQ(hash(""), 0xCBF29CE484222325ull);
    // A single byte tells FNV-1a from FNV-1: the byte is mixed in before the multiplication, not
    // after it.
    EXPECT_EQ(hash("a"), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(hash("foobar"), 0x85944171F73967E8ull);
}

}  // namespace
