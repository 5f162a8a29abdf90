// A frame that names an event class nobody registered says which one.
#include <gtest/gtest.h>

#include <string>

#include "Net/frame.h"
#include "net_test_support.h"
#include "platform/sys/diag.h"
#include "util/object_stream.h"

namespace
{
using namespace nettest;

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

TEST(FrameRead, UnknownEventClassIsReported)
{
    const Bytes header = Cat({I32(0), I32(4), I64(10), I32(-3)});
    // The name fills the smallest event's 25 bytes and ends the message.
    const Bytes bytes = Cat({Str("HostFrame"), header, I32(1), Str("NoSuchEventClassNamed")});
    DebugCapture debug;
    HB_Util::ObjectStream in;
    ASSERT_TRUE(in.ReadBuffer(bytes.data(), static_cast<int>(bytes.size()), 0));
    ASSERT_EQ(in.GetCount(), 1);
    EXPECT_EQ(static_cast<HB_Net::Frame*>(in.GetAt(0))->GetCount(), 0);
    EXPECT_EQ(debug.text, "Frame::Read() - unknown class name \"NoSuchEventClassNamed\"\n");
}

}  // namespace
