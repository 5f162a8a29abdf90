/*
 * Encodes and decodes the messages between client and server, with integers in little-endian
 * order. TCP frames carry a four-byte length, a kind byte and fields; UDP queries and answers
 * start with a four-byte magic instead. Encoders fill a Writer, and decoders walk a Reader whose
 * first failure sticks, so many fields can be read before one check. The field order of an encoder
 * and its decoder has to match.
 */
#include "platform/net/detail/wire.h"

#include <cstring>

namespace net::detail
{
namespace
{

constexpr std::uint8_t kQueryMagic[4] = {'H', 'B', 'Q', '1'};
constexpr std::uint8_t kAnswerMagic[4] = {'H', 'B', 'A', '1'};

// A TCP frame starts with Frame and ends with Finish; a datagram takes the buffer from out
// directly.
class Writer
{
public:
    void U8(std::uint8_t v) { out.push_back(v); }
    // Low byte first whatever the machine, so 0x1234 is written as 34 12.
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Raw(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void Id(const Guid& g) { Raw(g.bytes.data(), g.bytes.size()); }
    void Text(const std::string& s)
    {
        // Cut to the limit that Reader::Text enforces, so an overlong text is shortened here and
        // not refused by the receiver.
        const std::size_t n = s.size() < kMaxNameBytes ? s.size() : kMaxNameBytes;
        U16(static_cast<std::uint16_t>(n));
        Raw(s.data(), n);
    }
    // Fills in the length prefix reserved by Frame().
    std::vector<std::uint8_t> Finish()
    {
        // The length leaves out its own four bytes: ten bytes of data make 4 + 1 + 10 = 15 in out,
        // and 11 is written.
        const auto body = static_cast<std::uint32_t>(out.size() - 4);
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(body >> (8 * i));
        return std::move(out);
    }
    void Frame(FrameKind kind)
    {
        U32(0);
        U8(kind);
    }

    std::vector<std::uint8_t> out;
};

// Does not own the bytes, so they must outlive it. After a failure the reads return zero or empty
// values and the position stays put.
class Reader
{
public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool Need(std::size_t k)
    {
        // Compares k with what is left instead of adding it to pos_, so a huge k cannot overflow
        // the sum.
        if (!ok_ || n_ - pos_ < k) ok_ = false;
        return ok_;
    }
    std::uint8_t U8()
    {
        if (!Need(1)) return 0;
        return p_[pos_++];
    }
    std::uint16_t U16()
    {
        if (!Need(2)) return 0;
        const auto v = static_cast<std::uint16_t>(p_[pos_] | (p_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::uint32_t U32()
    {
        if (!Need(4)) return 0;
        const std::uint32_t v = ReadLength(p_ + pos_);
        pos_ += 4;
        return v;
    }
    Guid Id()
    {
        Guid g;
        if (Need(16))
        {
            std::memcpy(g.bytes.data(), p_ + pos_, 16);
            pos_ += 16;
        }
        return g;
    }
    std::string Text()
    {
        const std::size_t n = U16();
        if (n > kMaxNameBytes || !Need(n))
        {
            ok_ = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
        pos_ += n;
        return s;
    }
    bool Magic(const std::uint8_t (&m)[4])
    {
        // A mismatch marks the reader as failed, so decoders may ignore the return value and rely
        // on Done.
        if (!Need(4) || std::memcmp(p_ + pos_, m, 4) != 0) return ok_ = false;
        pos_ += 4;
        return true;
    }
    bool Ok() const { return ok_; }
    // Leftover bytes count as a failure too.
    bool Done() const { return ok_ && pos_ == n_; }
    const std::uint8_t* Here() const { return p_ + pos_; }
    void Skip(std::size_t k)
    {
        if (Need(k)) pos_ += k;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

std::uint32_t ReadLength(const std::uint8_t* four)
{
    // Widened before the shift, because a byte promoted to int and shifted by 24 could reach the
    // sign bit. Bytes 0B 00 00 00 give 11.
    return static_cast<std::uint32_t>(four[0]) | (static_cast<std::uint32_t>(four[1]) << 8) |
           (static_cast<std::uint32_t>(four[2]) << 16) | (static_cast<std::uint32_t>(four[3]) << 24);
}

std::vector<std::uint8_t> EncodeHello(const Hello& hello)
{
    Writer w;
    w.Frame(kFrameHello);
    w.Id(hello.application);
    w.Id(hello.instance);
    w.Text(hello.name);
    w.U8(hello.hasPassword ? 1 : 0);
    w.Text(hello.password);
    // Cut here because DecodeHello refuses anything longer.
    const std::size_t n =
        hello.connectData.size() < kMaxConnectData ? hello.connectData.size() : kMaxConnectData;
    w.U32(static_cast<std::uint32_t>(n));
    w.Raw(hello.connectData.data(), n);
    return w.Finish();
}

bool DecodeHello(const std::uint8_t* body, std::size_t size, Hello& out)
{
    Reader r(body, size);
    if (r.U8() != kFrameHello) return false;
    Hello h;
    h.application = r.Id();
    h.instance = r.Id();
    h.name = r.Text();
    const std::uint8_t flag = r.U8();
    if (flag > 1) return false;
    h.hasPassword = flag == 1;
    h.password = r.Text();
    const std::uint32_t n = r.U32();
    // Here() may be read only once n bytes are known to be present, so the limit and the remaining
    // size are checked before the copy.
    if (!r.Ok() || n > kMaxConnectData || !r.Need(n)) return false;
    h.connectData.assign(r.Here(), r.Here() + n);
    r.Skip(n);
    if (!r.Done()) return false;
    // Written only on success, so a refused message leaves the caller's value unchanged.
    out = std::move(h);
    return true;
}

std::vector<std::uint8_t> EncodeWelcome(const Welcome& welcome)
{
    Writer w;
    w.Frame(kFrameWelcome);
    w.U32(static_cast<std::uint32_t>(welcome.result));
    w.U32(welcome.host);
    w.U32(welcome.client);
    return w.Finish();
}

bool DecodeWelcome(const std::uint8_t* body, std::size_t size, Welcome& out)
{
    Reader r(body, size);
    if (r.U8() != kFrameWelcome) return false;
    Welcome w;
    w.result = static_cast<Result>(r.U32());
    w.host = r.U32();
    w.client = r.U32();
    if (!r.Done()) return false;
    out = w;
    return true;
}

std::vector<std::uint8_t> EncodeData(const void* bytes, std::size_t size)
{
    Writer w;
    // Room for the length and the kind byte besides the payload, so one allocation is enough.
    w.out.reserve(size + 5);
    w.Frame(kFrameData);
    w.Raw(bytes, size);
    return w.Finish();
}

std::vector<std::uint8_t> EncodeQuery(const Query& query)
{
    Writer w;
    w.Raw(kQueryMagic, 4);
    w.Id(query.application);
    w.U32(query.token);
    // Finish would overwrite the first four bytes, here the magic, with a length.
    return std::move(w.out);
}

bool DecodeQuery(const std::uint8_t* bytes, std::size_t size, Query& out)
{
    Reader r(bytes, size);
    r.Magic(kQueryMagic);
    Query q;
    q.application = r.Id();
    q.token = r.U32();
    // Passes only for exactly 4 + 16 + 4 = 24 bytes with the right magic.
    if (!r.Done()) return false;
    out = q;
    return true;
}

std::vector<std::uint8_t> EncodeAnswer(const Answer& answer)
{
    Writer w;
    w.Raw(kAnswerMagic, 4);
    w.U32(answer.token);
    w.U16(answer.port);
    w.Id(answer.instance);
    w.Id(answer.application);
    w.U32(answer.maxPlayers);
    w.U32(answer.currentPlayers);
    w.Text(answer.sessionName);
    return std::move(w.out);
}

bool DecodeAnswer(const std::uint8_t* bytes, std::size_t size, Answer& out)
{
    Reader r(bytes, size);
    r.Magic(kAnswerMagic);
    Answer a;
    a.token = r.U32();
    a.port = r.U16();
    a.instance = r.Id();
    a.application = r.Id();
    a.maxPlayers = r.U32();
    a.currentPlayers = r.U32();
    a.sessionName = r.Text();
    // This one check covers the magic and every field above.
    if (!r.Done()) return false;
    out = std::move(a);
    return true;
}

}  // namespace net::detail
