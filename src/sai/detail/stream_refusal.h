#pragma once
// Failing an object-stream read on purpose: a record that finds values it must
// refuse consumes the rest of the block and reads one byte beyond it, which
// marks the stream bad, so the whole ReadBuffer fails and the record is dropped.

#include <cstdint>

#include "util/object_stream.h"

namespace SAI::detail
{

inline void FailStreamRead(HB_Util::ObjectStream& stream)
{
    std::uint8_t scratch[256];
    while (stream.Remaining() > 0 && !stream.IsBad())
    {
        const std::int64_t n = stream.Remaining() < 256 ? stream.Remaining() : 256;
        stream.ReadBytes(scratch, static_cast<std::size_t>(n));
    }
    stream.ReadBytes(scratch, 1);
}

}  // namespace SAI::detail
