// The data-base readers: animation, elements, units, weapons, vehicles and
// groups (each reads the input as its file, then the rows are merged and
// linked), the mini data file and the soldier name files.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "scenario/data_bases.h"
#include "support/fuzz_support.h"

namespace
{
std::uint32_t nameDraws = 0;
// The n-th draw is n * 2654435761 modulo 2^32, so after a reset the values run 0, 2654435761,
// 1013904226. With nothing random in it, a failing input draws the same values when run again.
std::uint32_t CountingNameSource()
{
    return nameDraws++ * 2654435761u;
}

// Reads into a temporary table on the heap and checks the row count before the merge gets to use
// it. The table is freed on return, so a merge must not keep pointers into it.
template <class Table, class Read, class Merge>
void ReadAndMerge(Read read, Merge merge)
{
    auto temp = std::make_unique<Table>();
    read("Data\\Base\\input.txt", *temp);
    fuzz::Expect(temp->count >= 0 && temp->count <= Table::kCapacity, "row count within the table");
    merge(*temp, "Data\\Base\\input.txt");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Returning -1 tells libFuzzer to keep the input out of its corpus. Exactly 1 MiB is still
    // taken.
    if (size > (1u << 20)) return -1;
    for (const char* name : {"input.txt", "MINI_DATA.TXT", "usnames.txt", "genames.txt"})
        fuzz::WriteInput(std::string("Data/Base/") + name, data, size);

    // Made anew for each input and freed at the end, so no rows pass from one input to the next.
    create_data_base_tables();
    build_animation_index();
    read_animation_file("Data\\Base\\input.txt");
    read_elements_data_base("Data\\Base\\input.txt");
    ReadAndMerge<unit_table>(read_unit_data_base, merge_unit_rows);
    ReadAndMerge<weapon_table>(read_weapon_data_base, merge_weapon_rows);
    ReadAndMerge<vehicle_table>(read_vehicle_data_base, merge_vehicle_rows);
    ReadAndMerge<group_table>(read_group_data_base, merge_group_rows);
    // Linking waits until all four tables above are merged.
    resolve_data_base_links();
    read_mini_data();

    fuzz::Expect(Unit_data_base->count <= kUnitCapacity && Group_data_base->count <= kGroupCapacity,
                 "merged tables within capacity");
    fuzz::Expect(elements_data_base->count <= kElementCapacity, "elements within capacity");

    nameDraws = 0;
    clear_used_names();
    for (int i = 0; i < 4; ++i)
    {
        char name[26];
        random_soldier_name(i % 2, name, CountingNameSource);
        // A name may fill 25 of the 26 bytes, as the terminating zero must fit too.
        fuzz::Expect(std::memchr(name, 0, sizeof name) != nullptr, "names end within their field");
    }
    free_data_base_tables();
    return 0;
}
