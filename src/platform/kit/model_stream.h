#pragma once
// Reading and writing models in the kit's stream format (stream.h): a clump
// chunk (16) holding its frame list, geometry list, atomics and extensions.
// Plugins read and written: frame names through the frame stream callbacks
// registered by the game (0x1FF) and any other registered frame plugin;
// hierarchy nodes (0x11E), user data (0x11F), skins (0x116), atomic levels of
// detail (0x112, ten geometry indices and a range). Other extensions, lights
// and cameras are skipped. Textures are looked up by name (texture.h) when a
// model is read; a missing texture leaves the material untextured.
//
// Errors: a read returns null and leaves nothing behind; the reason is in
// StreamError (and ModelLastError for the file and memory helpers).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit
{

class Clump;
struct Stream;

// Reads the clump chunk at the stream's position (its header included).
Clump* ClumpStreamRead(Stream* stream);
// Skips chunks up to the first clump chunk and reads it.
Clump* ClumpStreamFindAndRead(Stream* stream);
Clump* ReadDffFile(std::string_view gamePath);
Clump* ReadDffMemory(const void* data, std::size_t size);
// The reason of the last failed ReadDffFile / ReadDffMemory.
const std::string& ModelLastError();

// Writes the whole clump chunk. Frames are written parents first; the root
// is frame 0. False when the clump has no frame or an atomic's frame is not
// in its tree.
bool ClumpStreamWrite(Stream* stream, Clump* clump);
std::vector<std::uint8_t> ClumpToBytes(Clump* clump);

}  // namespace kit
