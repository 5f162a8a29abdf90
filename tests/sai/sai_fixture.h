#pragma once
// A fake group table for the computer-opponent tests: 25 rows, row i with key
// 5000 + i and a price of 10 unless a test sets another.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scenario/data_bases.h"
#include "util/object_stream.h"

namespace saitest
{

inline constexpr int kRows = 25;
inline constexpr int kKeyBase = 5000;

class GroupTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        create_data_base_tables();
        Group_data_base->count = kRows;
        for (int i = 0; i < kRows; ++i)
        {
            Group_data_base->rows[static_cast<std::size_t>(i)].word[group_row::kKey] = kKeyBase + i;
            SetPrice(i, 10);
        }
    }
    void TearDown() override { free_data_base_tables(); }

    static void SetPrice(int type, int price)
    {
        Group_data_base->rows[static_cast<std::size_t>(type)].word[group_row::kPoints] = price;
    }
};

// Little-endian i32 and stream string, for writing expected bytes.
inline std::string I32(std::int32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
inline std::string Str(const std::string& s)
{
    return I32(static_cast<std::int32_t>(s.size())) + s;
}
inline std::vector<std::uint8_t> Bytes(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// The block of one object, or empty when WriteBuffer fails. Works for stack
// objects (count 0: they keep the extra reference, so the stream never deletes
// them) and for objects already held elsewhere (their count is restored).
inline std::string Serialize(HB_Util::Object* o)
{
    o->AddRef();
    std::vector<std::uint8_t> block;
    {
        HB_Util::ObjectStream s;
        s.Add(o);
        if (!s.WriteBuffer(block)) block.clear();
    }
    if (o->RefCount() > 1) o->Release();
    return std::string(block.begin(), block.end());
}

}  // namespace saitest
