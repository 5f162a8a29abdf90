// Object-stream blocks and files, with every streamable class registered: a
// block that reads must write back to exactly its declared size and read again.
#include <cstdint>
#include <vector>

#include "Net/class_registration.h"
#include "support/demo_tables.h"
#include "util/object_stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    fuzz::LoadDemoTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The comma expression registers the classes on the first input and then yields true; as a
    // static it is not run again for later inputs.
    static const bool registered = (HB_Net::RegisterCommonClasses(), true);
    (void)registered;
    // This limit also keeps the casts of size to int below in range.
    if (size > (1u << 20)) return -1;
    HB_Util::ObjectStream block;
    if (block.ReadBuffer(data, static_cast<int>(size), 0))
    {
        std::vector<std::uint8_t> out;
        fuzz::Expect(block.WriteBuffer(out), "a block that reads writes back");
        fuzz::Expect(static_cast<int>(out.size()) == block.GetSerializedSize(), "written size as declared");
        HB_Util::ObjectStream again;
        // Only the object counts are compared here, not the objects' contents.
        fuzz::Expect(again.ReadBuffer(out.data(), static_cast<int>(out.size()), 0) &&
                         again.GetCount() == block.GetCount(),
                     "the written block reads again");
    }

    fuzz::WriteInput("input.obj", data, size);
    HB_Util::ObjectStream file;
    const bool read = file.ReadFile("input.obj");
    // The list was new and empty before the read, so "as it was" means a count of 0. A file that
    // does read may hold any count.
    fuzz::Expect(read || file.GetCount() == 0, "a failed file read leaves the list as it was");
    return 0;
}
