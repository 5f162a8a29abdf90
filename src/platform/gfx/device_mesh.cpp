// The drawing device: meshes kept in GL buffer objects. A model's vertices
// that do not change between frames are written to GL once; each draw then
// only names a run of their indices and the transform that places them.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/detail/device_impl.h"
#include "platform/gfx/device.h"

namespace gfx
{

MeshPtr Device::CreateMesh(std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount,
                           const std::uint16_t* indices, std::uint32_t indexCount)
{
    if ((fvf & Fvf::XyzRhw) || FvfStride(fvf) == 0 || !vertices || !indices || vertexCount == 0 ||
        vertexCount > 65536 || indexCount == 0)
        return nullptr;
    for (std::uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) return nullptr;
    Impl& im = *impl_;
    // The records in GL's layout, through the scratch arrays past the gathered draws.
    const std::uint32_t base = im.gathered;
    UnpackVertices(fvf, vertices, vertexCount, base);
    const bool hasNormal = (fvf & Fvf::Normal) != 0;
    const bool hasDiffuse = (fvf & Fvf::Diffuse) != 0;
    const int texSets = static_cast<int>((fvf & Fvf::TexCountMask) >> 8);

    MeshPtr mesh(new Mesh());
    Mesh& m = *mesh;
    m.device_ = this;
    m.serial_ = ++im.meshSerial;
    m.fvf_ = fvf;
    m.vertexCount_ = vertexCount;
    m.indexCount_ = indexCount;
    std::vector<std::uint8_t>& bytes = m.cpu_;
    auto put = [&bytes](const void* p, std::size_t n)
    {
        const std::size_t at = bytes.size();
        bytes.resize(at + n);
        std::memcpy(bytes.data() + at, p, n);
        return at;
    };
    put(&im.positions[static_cast<std::size_t>(base) * 4], vertexCount * 4 * sizeof(float));
    if (hasNormal)
        m.normals_ = put(&im.normals[static_cast<std::size_t>(base) * 3], vertexCount * 3 * sizeof(float));
    if (hasDiffuse) m.colors_ = put(&im.colors[static_cast<std::size_t>(base) * 4], vertexCount * 4);
    for (int t = 0; t < texSets; ++t)
        m.texcoords_[t] =
            put(&im.texcoords[t][static_cast<std::size_t>(base) * 2], vertexCount * 2 * sizeof(float));
    const std::size_t arrays = bytes.size();
    m.indexOffset_ = put(indices, indexCount * sizeof(std::uint16_t));
    ++stats_.meshesMade;
    stats_.meshBytes += bytes.size();
    if (im.gl.buffersAvailable)
    {
        SDL_GL_MakeCurrent(im.window, im.context);
        GLuint names[2] = {0, 0};
        im.gl.GenBuffers(2, names);
        m.buffer_ = names[0];
        m.indexBuffer_ = names[1];
        im.cache.ArrayBuffer(im.gl, m.buffer_);
        im.gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(arrays), bytes.data(), GL_STATIC_DRAW);
        im.cache.ElementBuffer(im.gl, m.indexBuffer_);
        im.gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * sizeof(std::uint16_t)),
                         indices, GL_STATIC_DRAW);
        // GL keeps them now.
        std::vector<std::uint8_t>().swap(bytes);
    }
    im.meshes.push_back(&m);
    return mesh;
}

void Device::SetMeshArrays(const Mesh& m)
{
    detail::DrawArrays& a = impl_->arrays;
    a = detail::DrawArrays{};
    a.vertexBuffer = m.buffer_;
    a.indexBuffer = m.indexBuffer_;
    // Offsets into the bound buffer, or pointers into the CPU copy without one.
    const std::uint8_t* origin = m.buffer_ ? nullptr : m.cpu_.data();
    auto at = [origin](std::size_t offset)
    { return origin ? static_cast<const void*>(origin + offset) : reinterpret_cast<const void*>(offset); };
    a.positions = at(0);
    a.normals = at(m.normals_);
    a.colors = at(m.colors_);
    for (int t = 0; t < 3; ++t) a.texcoords[t] = at(m.texcoords_[t]);
}

const void* Device::MeshIndices(const Mesh& m, std::uint32_t first)
{
    const std::size_t offset = static_cast<std::size_t>(first) * sizeof(std::uint16_t);
    if (m.indexBuffer_) return reinterpret_cast<const void*>(offset);
    return m.cpu_.data() + m.indexOffset_ + offset;
}

void Device::Forget(Mesh* mesh)
{
    // A gathered draw may still read it.
    Flush();
    Impl& im = *impl_;
    im.meshes.erase(std::remove(im.meshes.begin(), im.meshes.end(), mesh), im.meshes.end());
    if (!mesh->buffer_) return;
    SDL_GL_MakeCurrent(im.window, im.context);
    // The cache must not think a deleted name still bound.
    if (im.cache.arrayBuffer == mesh->buffer_) im.cache.ArrayBuffer(im.gl, 0);
    if (im.cache.elementBuffer == mesh->indexBuffer_) im.cache.ElementBuffer(im.gl, 0);
    const GLuint names[2] = {mesh->buffer_, mesh->indexBuffer_};
    im.gl.DeleteBuffers(2, names);
    mesh->buffer_ = mesh->indexBuffer_ = 0;
}

Mesh::~Mesh()
{
    if (device_) device_->Forget(this);
}

}  // namespace gfx
