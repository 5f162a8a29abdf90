#pragma once
// What goes over the wire. TCP frames: a 4-byte little-endian body length,
// then the body: one kind byte and its fields. UDP datagrams for the host
// search. Every decoder checks each length against what is there and that the
// whole body was used.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/net.h"

namespace net::detail
{

// Bodies above these are refused before anything is allocated.
constexpr std::uint32_t kMaxDataBody = static_cast<std::uint32_t>(kMaxMessageBytes) + 1;
constexpr std::uint32_t kMaxHandshakeBody = 80 * 1024;
constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::size_t kMaxConnectData = 64 * 1024;

enum FrameKind : std::uint8_t
{
    kFrameHello = 1,    // client -> host, first frame
    kFrameWelcome = 2,  // host -> client, answer to Hello
    kFrameData = 3,     // a message
};

struct Hello
{
    Guid application;
    Guid instance;
    std::string name;
    bool hasPassword = false;
    std::string password;
    std::vector<std::uint8_t> connectData;
};

struct Welcome
{
    Result result = kOk;
    PlayerId host = 0;
    PlayerId client = 0;
};

struct Query
{
    Guid application;
    std::uint32_t token = 0;
};

struct Answer
{
    std::uint32_t token = 0;
    std::uint16_t port = 0;
    Guid instance;
    Guid application;
    std::uint32_t maxPlayers = 0;
    std::uint32_t currentPlayers = 0;
    std::string sessionName;
};

std::uint32_t ReadLength(const std::uint8_t* four);

// Whole frames, length prefix included.
std::vector<std::uint8_t> EncodeHello(const Hello& hello);
std::vector<std::uint8_t> EncodeWelcome(const Welcome& welcome);
std::vector<std::uint8_t> EncodeData(const void* bytes, std::size_t size);

// Decoders take the body (kind byte first).
bool DecodeHello(const std::uint8_t* body, std::size_t size, Hello& out);
bool DecodeWelcome(const std::uint8_t* body, std::size_t size, Welcome& out);

std::vector<std::uint8_t> EncodeQuery(const Query& query);
std::vector<std::uint8_t> EncodeAnswer(const Answer& answer);
bool DecodeQuery(const std::uint8_t* bytes, std::size_t size, Query& out);
bool DecodeAnswer(const std::uint8_t* bytes, std::size_t size, Answer& out);

}  // namespace net::detail
