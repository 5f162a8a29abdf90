// The transport's frame and datagram decoders: what decodes must encode and
// decode again to the same fields.
#include <cstdint>

#include "platform/net/detail/wire.h"
#include "support/fuzz_support.h"

namespace
{
namespace w = net::detail;

// The flag is compared as well as the password text, so a round trip that keeps the text but loses
// hasPassword still fails.
bool SameHello(const w::Hello& a, const w::Hello& b)
{
    return a.application == b.application && a.instance == b.instance && a.name == b.name &&
           a.hasPassword == b.hasPassword && a.password == b.password && a.connectData == b.connectData;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The same raw bytes go to each of the four decoders in turn. A decoder that refuses them only
    // skips its own block, so refusal is a normal outcome and one input can exercise several
    // formats.
    w::Hello hello;
    if (w::DecodeHello(data, size, hello))
    {
        const auto frame = w::EncodeHello(hello);
        w::Hello again;
        // The prefix counts the bytes after itself, so a 20-byte frame must announce 16. The size
        // test comes first: it keeps ReadLength off a short buffer and stops the subtraction from
        // wrapping.
        fuzz::Expect(frame.size() >= 4 && w::ReadLength(frame.data()) == frame.size() - 4, "length prefix");
        // DecodeHello takes the body alone, hence the step over the four prefix bytes. Fields are
        // compared rather than bytes, so the input need not match the encoder's own output.
        fuzz::Expect(w::DecodeHello(frame.data() + 4, frame.size() - 4, again) && SameHello(hello, again),
                     "hello round trip");
    }
    w::Welcome welcome;
    if (w::DecodeWelcome(data, size, welcome))
    {
        const auto frame = w::EncodeWelcome(welcome);
        w::Welcome again;
        // A welcome is framed like a hello, so its prefix is skipped as well.
        fuzz::Expect(w::DecodeWelcome(frame.data() + 4, frame.size() - 4, again) &&
                         again.result == welcome.result && again.host == welcome.host &&
                         again.client == welcome.client,
                     "welcome round trip");
    }
    w::Query query;
    if (w::DecodeQuery(data, size, query))
    {
        const auto bytes = w::EncodeQuery(query);
        w::Query again;
        // Queries and answers carry no length prefix: the whole buffer goes back to the decoder.
        fuzz::Expect(w::DecodeQuery(bytes.data(), bytes.size(), again) &&
                         again.application == query.application && again.token == query.token,
                     "query round trip");
    }
    w::Answer answer;
    if (w::DecodeAnswer(data, size, answer))
    {
        const auto bytes = w::EncodeAnswer(answer);
        w::Answer again;
        fuzz::Expect(w::DecodeAnswer(bytes.data(), bytes.size(), again) && again.token == answer.token &&
                         again.port == answer.port && again.instance == answer.instance &&
                         again.application == answer.application && again.maxPlayers == answer.maxPlayers &&
                         again.currentPlayers == answer.currentPlayers &&
                         again.sessionName == answer.sessionName,
                     "answer round trip");
    }
    return 0;
}
