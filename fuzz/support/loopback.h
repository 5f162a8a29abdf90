#pragma once
// Plain loopback sockets for the network targets: they play the other side
// of a real connection byte for byte, outside the transport under test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace fuzz
{

inline const char* kLoopback = "127.0.0.1";
inline const char* kApplicationGuid = "{7C1D3B90-5A2E-4F6B-8E04-2D9B6A1C3F57}";

// Sends everything it can; false when the peer stopped taking bytes.
inline bool SendAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads and drops bytes until the peer closes or `limitMs` passes; true at a close.
inline bool DrainUntilClosed(int fd, int limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::uint8_t buffer[4096];
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
}

// Exactly `size` bytes, or false (closed, or nothing for `limitMs`).
inline bool ReadExactly(int fd, std::uint8_t* out, std::size_t size, int limitMs)
{
    while (size > 0)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, limitMs) <= 0) return false;
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline sockaddr_in LoopbackAddress(std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, kLoopback, &a.sin_addr);
    return a;
}

}  // namespace fuzz
