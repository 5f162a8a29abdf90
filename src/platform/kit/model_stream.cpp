/*
 * Reads a chunked binary model into a clump and writes a clump back in the same layout. Reading
 * runs down nested chunks through one Reader: frames first, then geometries, then atomics that
 * refer to both by index, and last the joining of these parts into a clump. A bad value throws
 * Fail, which unwinds through the helpers to ReadClump and becomes a null result, with the reason
 * left on the stream. Writing builds each chunk's body in memory from the inside out, because a
 * header carries its body's length. Both directions must agree on field order, sizes and index
 * order, so a change to one side needs the matching change on the other.
 */
#include "platform/kit/model_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "platform/kit/detail/frame_impl.h"
#include "platform/kit/frame.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/stream.h"
#include "platform/kit/texture.h"
#include "platform/sys/diag.h"
#include "platform/sys/path.h"

namespace kit
{

namespace
{
// The largest index a triangle can hold is 65535, so exactly 65536 vertices are still addressable.
// The 16-bit casts in ReadBinMesh rely on this limit.
constexpr std::size_t kMaxVertices = 65536;  // 16-bit triangle indices
constexpr std::size_t kMaxNameLength = 255;

// One string shared by the file and memory entry points. A later success does not clear it, so it
// means something only right after one of them returned null.
std::string& LastError()
{
    static std::string e;
    return e;
}

// ---- reading ----

// A failed read: records the reason once (the innermost one).
struct Fail
{
};

// Turns the stream's true/false results into exceptions, so the parsing code below can read field
// after field without checks. Fail carries no text; the reason goes to the stream. The Reader does
// not close the stream.
class Reader
{
public:
    explicit Reader(Stream* s) : s_(s) {}

    // Copies raw bytes into T, so T must be a plain fixed-width type whose memory layout equals
    // the file's.
    template <typename T>
    T Get()
    {
        T v{};
        if (!StreamRead(s_, &v, sizeof v)) Throw("file ends inside a field");
        return v;
    }
    void Bytes(void* out, std::size_t n)
    {
        if (!StreamRead(s_, out, n)) Throw("file ends inside a field");
    }
    void Skip(std::size_t n)
    {
        if (!StreamSkip(s_, n)) Throw("chunk ends early");
    }
    std::size_t Remaining() const { return StreamRemaining(s_); }
    // A count whose items take at least `itemSize` bytes each must fit what is left.
    std::size_t Count(std::int64_t count, std::size_t itemSize, const char* what)
    {
        // Dividing the remaining bytes avoids the overflow that count * itemSize could have. With
        // 44 bytes left and 12-byte items, 44 / 12 = 3, so a count of 3 passes and 4 throws. An
        // item size of 0 accepts a count that is not negative. Callers check here before resizing,
        // so a damaged count cannot cause a huge allocation.
        if (count < 0 || (itemSize && static_cast<std::uint64_t>(count) > Remaining() / itemSize))
            Throw(std::string(what) + " count larger than its chunk");
        return static_cast<std::size_t>(count);
    }
    ChunkHeader Header()
    {
        ChunkHeader h;
        if (!StreamReadChunkHeader(s_, h)) Throw("bad chunk header or length");
        return h;
    }
    // Used where the layout fixes which chunk comes next; loops over optional chunks call Header
    // and look at the type themselves.
    ChunkHeader Expect(std::uint32_t type, const char* what)
    {
        ChunkHeader h = Header();
        if (h.type != type) Throw(std::string("expected ") + what);
        return h;
    }
    // Runs `body` with reads limited to the chunk of `length`; the stream ends at its end.
    template <typename F>
    void Inside(std::uint32_t length, F&& body)
    {
        // The limit nests: a chunk has to fit in what its parent has left. Since the stream stands
        // at the chunk's end afterwards, a body may read just the fields it needs and return, and
        // unknown chunks are skipped by an empty body.
        if (!StreamPushLimit(s_, length)) Throw("chunk longer than its parent");
        try
        {
            body();
        }
        catch (const Fail&)
        {
            // The limit is taken off on failure too, so pushes and pops stay paired while Fail
            // passes through several nested calls.
            StreamPopLimit(s_);
            throw;
        }
        StreamPopLimit(s_);
    }
    // Consumes exactly `length` bytes and then cuts the text at the first NUL. The name limit
    // applies to the cut text, so a padded field of 300 bytes holding a 10-letter name passes.
    std::string String(std::uint32_t length)
    {
        std::string text(length, '\0');
        Bytes(text.data(), length);
        const std::size_t end = text.find('\0');
        if (end != std::string::npos) text.resize(end);
        if (text.size() > kMaxNameLength) Throw("name too long");
        return text;
    }
    [[noreturn]] void Throw(const std::string& why)
    {
        // The first reason wins, and the flag is not reset, so a Reader serves a single read.
        if (!failed_) StreamSetError(s_, why);
        failed_ = true;
        throw Fail{};
    }
    Stream* stream() { return s_; }

private:
    Stream* s_;
    bool failed_ = false;
};

// The rows of the file's 4x4 matrix become right, up, at and pos. Indices 3, 7, 11 and 15 form the
// fourth column, which is neither checked nor stored.
Matrix ReadMatrix16(Reader& r)
{
    float f[16];
    r.Bytes(f, sizeof f);
    // The fourth column is not kept: other tools leave anything there.
    for (int i = 0; i < 16; ++i)
        if (i % 4 != 3 && !std::isfinite(f[i])) r.Throw("bad matrix value");
    Matrix m;
    m.right = {f[0], f[1], f[2]};
    m.up = {f[4], f[5], f[6]};
    m.at = {f[8], f[9], f[10]};
    m.pos = {f[12], f[13], f[14]};
    return m;
}

bool Finite(const V3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Weights per vertex: the most non-zero weights any vertex has (at least 1).
int SkinMaxWeights(const Skin& skin)
{
    // Weights of {0.5, 0.5, 0, 0} count as 2. Starting at 1 means a skin without vertices, or with
    // all weights zero, still reports one, which keeps the written count from being 0.
    int most = 1;
    for (const auto& w : skin.weights)
        most = std::max(most,
                        static_cast<int>(std::count_if(w.begin(), w.end(), [](float v) { return v != 0; })));
    return most;
}

// Other tools write the odd normal that is not finite. Each one is replaced
// by the mean of its faces' normals (zero when it has none) and named in one
// debug line per morph target, so that one bad vertex does not cost the model.
void MendNormals(Geometry& g)
{
    // Needs the final triangle list and indices already proved in range, so ReadGeometry calls it
    // after GeometryIsConsistent.
    for (std::size_t t = 0; t < g.morphTargets.size(); ++t)
    {
        MorphTarget& m = g.morphTargets[t];
        std::vector<std::size_t> bad;
        for (std::size_t i = 0; i < m.normals.size(); ++i)
            if (!Finite(m.normals[i])) bad.push_back(i);
        if (bad.empty()) continue;
        // A later morph target may carry normals without positions; the faces are then measured on
        // target 0's positions.
        const std::vector<V3>& p = !m.positions.empty() ? m.positions : g.morphTargets[0].positions;
        // Stays zero when the position and normal counts differ, since the loop below is then
        // skipped and the bad normals become zero vectors.
        std::vector<V3> sum(m.normals.size());
        if (p.size() == m.normals.size())
            for (const Triangle& tri : g.triangles)
            {
                // The cross product is left unnormalised, so larger faces pull harder: a face of
                // area 3 adds a vector three times as long as one of area 1. Vertices with good
                // normals get a sum as well, but it goes unused.
                const V3 a = p[tri.vertex[0]], b = p[tri.vertex[1]], c = p[tri.vertex[2]];
                const V3 face = Cross(Sub(b, a), Sub(c, a));  // length: twice the area
                for (std::uint16_t v : tri.vertex) sum[v] = Add(sum[v], face);
            }
        for (std::size_t i : bad)
        {
            V3 n = sum[i];
            // Written as a negated comparison so that a NaN length is caught along with zero; a
            // plain `<= 0` would let NaN through.
            if (!(Normalize(n) > 0) || !Finite(n)) n = {0, 0, 0};
            m.normals[i] = n;
        }
        // The line names just the first bad vertex and counts the rest: with vertices 4, 9 and 12
        // bad it says "vertex 4 (and 2 more)". The morph target is named when there are several.
        std::string line = "ReadGeometry() - normal of vertex " + std::to_string(bad[0]);
        if (bad.size() > 1) line += " (and " + std::to_string(bad.size() - 1) + " more)";
        if (g.morphTargets.size() > 1) line += " of morph target " + std::to_string(t);
        line += " is not finite: replaced from its faces\n";
        sys::DebugOut(line);
    }
}

// Fills a local list and moves it into the frame at the end, so a failure part way leaves the
// frame's own list untouched.
void ReadUserData(Reader& r, Frame* f)
{
    // The smallest array takes 12 bytes: name length, format and element count, 4 bytes each, with
    // an empty name and no elements.
    const std::size_t arrays = r.Count(r.Get<std::int32_t>(), 12, "user data array");
    std::vector<UserDataArray> out(arrays);
    for (UserDataArray& a : out)
    {
        const std::uint32_t nameLength =
            static_cast<std::uint32_t>(r.Count(r.Get<std::int32_t>(), 1, "name"));
        a.name = r.String(nameLength);
        const std::int32_t format = r.Get<std::int32_t>();
        // Four bytes is the exact size of an Int or Real element and the least a Text element can
        // take, since each text starts with its own 4-byte length.
        const std::size_t n = r.Count(r.Get<std::int32_t>(), 4, "user data element");
        switch (format)
        {
            case 1:
                a.format = UserDataFormat::Int;
                a.ints.resize(n);
                r.Bytes(a.ints.data(), n * 4);
                break;
            case 2:
                a.format = UserDataFormat::Real;
                a.reals.resize(n);
                r.Bytes(a.reals.data(), n * 4);
                break;
            case 3:
                a.format = UserDataFormat::Text;
                a.texts.resize(n);
                for (std::string& t : a.texts)
                    t = r.String(static_cast<std::uint32_t>(r.Count(r.Get<std::int32_t>(), 1, "text")));
                break;
            default:
                r.Throw("unknown user data format");
        }
    }
    f->userData = std::move(out);
}

// Puts an id on the frame and, when nodes follow, a new hierarchy. The hierarchy is not yet tied
// to other frames here; ReadClumpBody attaches it once the whole tree exists.
void ReadHAnim(Reader& r, Frame* f)
{
    const std::int32_t version = r.Get<std::int32_t>();
    if (version != 0x100) r.Throw("unknown hierarchy version");
    f->hanimId = r.Get<std::int32_t>();
    const std::size_t count = r.Count(r.Get<std::int32_t>(), 12, "hierarchy node");
    // A frame may carry an id alone. The chunk then ends after three fields with no flags or key
    // size, which is also how WriteFrameExtension writes it.
    if (count == 0) return;
    const std::uint32_t flags = r.Get<std::uint32_t>();
    const std::int32_t keySize = r.Get<std::int32_t>();
    std::vector<HierarchyNode> nodes(count);
    for (HierarchyNode& n : nodes)
    {
        n.id = r.Get<std::int32_t>();
        n.index = r.Get<std::int32_t>();
        n.flags = r.Get<std::uint32_t>();
    }
    Hierarchy* h = HierarchyCreate(nodes, flags);
    if (!h) r.Throw("bad hierarchy");
    h->keyFrameSize = keySize;
    FrameSetHierarchy(f, h);
}

// Plugin chunks may come in any order. User data and hierarchies are handled here, other types go
// to a registered reader if there is one, and the rest are passed over by Inside.
void ReadFrameExtension(Reader& r, Frame* f)
{
    while (r.Remaining() > 0)
    {
        const ChunkHeader h = r.Header();
        r.Inside(h.length,
                 [&]
                 {
                     if (h.type == kPluginUserData)
                         ReadUserData(r, f);
                     else if (h.type == kPluginHAnim)
                         ReadHAnim(r, f);
                     else if (const FrameStreamCallbacks* cb = FindFrameStream(h.type); cb && cb->read)
                     {
                         // The callback gets the raw stream, so it reads under the limit Inside
                         // has set but reports trouble by returning false rather than by throwing.
                         if (!cb->read(r.stream(), static_cast<std::int32_t>(h.length), f))
                             r.Throw("frame plugin refused its data");
                     }
                 });
    }
}

void DestroyFrames(std::vector<Frame*>& frames)
{
    // Children were attached to earlier frames only: destroying the roots frees all.
    std::vector<Frame*> roots;
    // Roots are gathered before anything is freed: destroying a root also frees its descendants in
    // this same list, whose parent fields could not be read afterwards.
    for (Frame* f : frames)
        if (!f->parent) roots.push_back(f);
    for (Frame* f : roots) FrameDestroyHierarchy(f);
    frames.clear();
}

// Works in two passes: the struct holds all matrices and parent links, then the extensions follow
// in the same frame order. Frames go into the caller's list as they are made, so the caller can
// free them if a later one fails.
void ReadFrameList(Reader& r, std::vector<Frame*>& frames)
{
    const ChunkHeader sh = r.Expect(kChunkStruct, "frame list struct");
    std::size_t count = 0;
    // The frames are read inside their struct: a count it cannot hold must not reach the extensions.
    r.Inside(sh.length,
             [&]
             {
                 // Each record takes 56 bytes: twelve floats (48), the parent index and the matrix
                 // flags. ReadClumpBody relies on the refusal of zero frames when it takes frame 0
                 // as root.
                 count = r.Count(r.Get<std::int32_t>(), 56, "frame");
                 if (count == 0) r.Throw("no frames");
                 for (std::size_t i = 0; i < count; ++i)
                 {
                     float m[12];
                     r.Bytes(m, sizeof m);
                     const std::int32_t parent = r.Get<std::int32_t>();
                     r.Get<std::int32_t>();  // matrix flags
                     for (float v : m)
                         if (!std::isfinite(v)) r.Throw("bad frame matrix");
                     // A parent must come earlier in the list: frame 2 may name -1, 0 or 1. This
                     // keeps the index inside `frames`, makes cycles impossible and lets the tree
                     // be linked in a single pass.
                     if (parent < -1 || parent >= static_cast<std::int32_t>(i))
                         r.Throw("frame parent out of order");
                     Frame* f = FrameCreate();
                     // Listed before it is attached to a parent, so there is no moment at which a
                     // new frame has no owner to clean it up.
                     frames.push_back(f);
                     Matrix* mm = FrameGetMatrix(f);
                     mm->right = {m[0], m[1], m[2]};
                     mm->up = {m[3], m[4], m[5]};
                     mm->at = {m[6], m[7], m[8]};
                     mm->pos = {m[9], m[10], m[11]};
                     if (parent >= 0) FrameAddChild(frames[parent], f);
                 }
             });
    // A list that ends early is accepted, and the remaining frames simply have no plugin data.
    // Extensions are matched to frames by position alone, so a frame without data in the middle
    // still needs an empty one.
    for (std::size_t i = 0; i < count && r.Remaining() > 0; ++i)
    {
        const ChunkHeader h = r.Expect(kChunkExtension, "frame extension");
        r.Inside(h.length, [&] { ReadFrameExtension(r, frames[i]); });
    }
}

// `version` is the geometry struct's version passed down by the caller, not one taken from the
// material's own header.
std::unique_ptr<Material> ReadMaterial(Reader& r, std::uint32_t version)
{
    auto mat = std::make_unique<Material>();
    const ChunkHeader sh = r.Expect(kChunkStruct, "material struct");
    bool textured = false;
    r.Inside(sh.length,
             [&]
             {
                 r.Get<std::int32_t>();  // flags
                 r.Bytes(&mat->color, 4);
                 r.Get<std::int32_t>();  // unused
                 textured = r.Get<std::int32_t>() != 0;
                 // Where the version is too old or the struct too short, the three factors keep
                 // their default of 1.
                 if (version > 0x30400 && r.Remaining() >= 12)
                 {
                     mat->ambient = r.Get<float>();
                     mat->specular = r.Get<float>();
                     mat->diffuse = r.Get<float>();
                 }
             });
    if (textured)
    {
        const ChunkHeader th = r.Expect(kChunkTexture, "texture");
        r.Inside(th.length,
                 [&]
                 {
                     const ChunkHeader ts = r.Expect(kChunkStruct, "texture struct");
                     r.Inside(ts.length, [&] { mat->textureFilter = r.Get<std::uint32_t>(); });
                     const ChunkHeader n = r.Expect(kChunkString, "texture name");
                     // String consumes the whole chunk, padding included, so the stream already
                     // stands at the mask's header and no Inside is needed.
                     mat->textureName = r.String(n.length);
                     const ChunkHeader m = r.Expect(kChunkString, "mask name");
                     mat->maskName = r.String(m.length);
                 });
        // Names become file names: only plain ones are looked up.
        if (!mat->textureName.empty() && sys::IsPlainName(mat->textureName, false, kMaxNameLength) &&
            (mat->maskName.empty() || sys::IsPlainName(mat->maskName, false, kMaxNameLength)))
            mat->texture = TextureRead(mat->textureName, mat->maskName);
    }
    return mat;
}

// Written field by field because Material forbids copying: each object holds its own texture
// reference. A field added to Material has to be added here as well.
std::unique_ptr<Material> CopyMaterial(const Material& m)
{
    auto c = std::make_unique<Material>();
    c->color = m.color;
    c->ambient = m.ambient;
    c->specular = m.specular;
    c->diffuse = m.diffuse;
    c->textureName = m.textureName;
    c->maskName = m.maskName;
    c->textureFilter = m.textureFilter;
    c->texture = m.texture;
    // The pointer is now held twice, so the count must rise; otherwise the first of the two
    // materials to go would release the reference the other still uses.
    if (c->texture) TextureAddRef(c->texture);
    return c;
}

// The struct lists one number per material: a negative one means a material chunk follows, any
// other names an earlier entry to copy. With -1, -1, 0 the list holds three materials, read from
// two chunks, and the third is a copy of the first.
void ReadMaterialList(Reader& r, Geometry& g, std::uint32_t version)
{
    const ChunkHeader sh = r.Expect(kChunkStruct, "material list struct");
    std::vector<std::int32_t> refs;
    r.Inside(sh.length,
             [&]
             {
                 refs.resize(r.Count(r.Get<std::int32_t>(), 4, "material"));
                 for (std::int32_t& v : refs) v = r.Get<std::int32_t>();
             });
    for (std::size_t i = 0; i < refs.size(); ++i)
    {
        if (refs[i] < 0)
        {
            const ChunkHeader mh = r.Expect(kChunkMaterial, "material");
            r.Inside(mh.length, [&] { g.materials.push_back(ReadMaterial(r, version)); });
        }
        else if (static_cast<std::size_t>(refs[i]) < i)
            g.materials.push_back(CopyMaterial(*g.materials[refs[i]]));
        else
            r.Throw("material reference out of range");
    }
}

// The vertex count is not stored in this chunk; it comes from the geometry struct, which must have
// been read first. Data after the matrices stays unread and is passed over by the enclosing
// Inside.
void ReadSkin(Reader& r, Geometry& g, std::uint32_t version)
{
    auto skin = std::make_unique<Skin>();
    // In order: bone count, number of used-bone entries, weights per vertex, and a byte that is
    // not used.
    std::uint8_t head[4];
    r.Bytes(head, 4);
    skin->boneCount = head[0];
    skin->maxWeights = head[2];
    skin->usedBones.resize(head[1]);
    r.Bytes(skin->usedBones.data(), head[1]);
    const std::size_t n = static_cast<std::size_t>(g.vertexCount);
    // Each vertex takes 20 bytes, four 1-byte bone indices and four floats, though all indices are
    // stored before all weights.
    r.Count(static_cast<std::int64_t>(n), 20, "skin vertex");
    skin->boneIndices.resize(n);
    skin->weights.resize(n);
    r.Bytes(skin->boneIndices.data(), n * 4);
    r.Bytes(skin->weights.data(), n * 16);
    for (const auto& w : skin->weights)
        for (float v : w)
            if (!std::isfinite(v)) r.Throw("bad skin weight");
    // Older files leave the weight count at 0 and put four bytes before each matrix.
    const bool oldLayout = version < 0x37000 && skin->maxWeights == 0;
    skin->inverseBind.resize(skin->boneCount);
    for (Matrix& m : skin->inverseBind)
    {
        if (oldLayout) r.Skip(4);
        m = ReadMatrix16(r);
    }
    // The stored 0 marks the layout and is no usable count, so it is replaced by one worked out
    // from the weights.
    if (oldLayout) skin->maxWeights = SkinMaxWeights(*skin);
    g.skin = std::move(skin);
}

// Rebuilds the triangle list from per-material index lists. ReadGeometry calls it only while the
// geometry has no triangles, since it appends and would otherwise double the faces.
void ReadBinMesh(Reader& r, Geometry& g)
{
    const std::uint32_t flags = r.Get<std::uint32_t>();
    const std::size_t meshes = r.Count(r.Get<std::uint32_t>(), 8, "mesh");
    // Read just to move past it; each mesh states its own count, and that one is checked against
    // the bytes left.
    r.Get<std::uint32_t>();  // total indices
    for (std::size_t m = 0; m < meshes; ++m)
    {
        const std::size_t count = r.Count(r.Get<std::uint32_t>(), 4, "mesh index");
        const std::uint32_t material = r.Get<std::uint32_t>();
        std::vector<std::uint32_t> idx(count);
        r.Bytes(idx.data(), count * 4);
        if (material > 0xFFFF) r.Throw("mesh material out of range");
        // After this check an index is below the vertex count, itself at most 65536, so the
        // narrowing to 16 bits below loses nothing.
        for (std::uint32_t i : idx)
            if (i >= static_cast<std::uint32_t>(g.vertexCount)) r.Throw("mesh index out of range");
        auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c)
        {
            // Strips repeat an index to jump between separate pieces, which yields triangles
            // without area. Plain lists pass through the same filter.
            if (a == b || b == c || a == c) return;  // strip joints
            Triangle t;
            t.vertex[0] = static_cast<std::uint16_t>(a);
            t.vertex[1] = static_cast<std::uint16_t>(b);
            t.vertex[2] = static_cast<std::uint16_t>(c);
            t.material = static_cast<std::uint16_t>(material);
            g.triangles.push_back(t);
        };
        // In a strip every second triangle has its first two corners swapped so that all face the
        // same way: indices 0 1 2 3 give (0,1,2) and then (2,1,3). A plain list steps by three,
        // and one or two indices left at the end are ignored. Fewer than three indices give no
        // triangle in either form.
        if (flags & 1)
            for (std::size_t i = 2; i < count; ++i)
                i % 2 ? add(idx[i - 1], idx[i - 2], idx[i]) : add(idx[i - 2], idx[i - 1], idx[i]);
        else
            for (std::size_t i = 2; i < count; i += 3) add(idx[i - 2], idx[i - 1], idx[i]);
    }
}

// Returns a geometry with one reference, which belongs to the caller. Arrays are checked for size
// as they are read, while cross-references wait until the materials and extensions are in.
Geometry* ReadGeometry(Reader& r)
{
    // The geometry is reference counted, so the guard releases it through GeometryDestroy rather
    // than delete if a read throws.
    std::unique_ptr<Geometry, void (*)(Geometry*)> g(GeometryCreate(0),
                                                     [](Geometry* p) { GeometryDestroy(p); });
    g->morphTargets.clear();
    const ChunkHeader sh = r.Expect(kChunkStruct, "geometry struct");
    // This version decides whether the old surface fields are present and how the materials are
    // read. The skin chunk is judged by its own header instead.
    const std::uint32_t version = sh.version;
    r.Inside(sh.length,
             [&]
             {
                 const std::uint32_t flags = r.Get<std::uint32_t>();
                 const std::int32_t triangles = r.Get<std::int32_t>();
                 const std::int32_t vertices = r.Get<std::int32_t>();
                 const std::int32_t targets = r.Get<std::int32_t>();
                 if (flags & 0x01000000) r.Throw("platform-native geometry is not supported");
                 if (vertices < 0 || static_cast<std::size_t>(vertices) > kMaxVertices)
                     r.Throw("vertex count");
                 if (version < 0x34000) r.Skip(12);  // surface properties of old files
                 // The high half is dropped because the number of coordinate sets lives on as
                 // texCoords.size(); WriteGeometry puts it back.
                 g->flags = flags & 0xFFFF;
                 g->vertexCount = vertices;
                 const std::size_t n = static_cast<std::size_t>(vertices);
                 // Bits 16 to 23 give the number of sets; if they are 0 the two texture bits
                 // decide. So 0x00030004 means three sets, 0x00000080 two, and 0x00000004 one.
                 std::size_t sets = (flags >> 16) & 0xFF;
                 if (sets == 0) sets = (flags & kGeometryTextured2) ? 2 : (flags & kGeometryTextured) ? 1 : 0;
                 if (flags & kGeometryPrelit)
                 {
                     r.Count(static_cast<std::int64_t>(n), 4, "prelit");
                     g->prelit.resize(n);
                     r.Bytes(g->prelit.data(), n * 4);
                 }
                 // Checks all sets together before any is allocated. With no vertices the item
                 // size is 0 and the sets are simply empty.
                 r.Count(static_cast<std::int64_t>(sets), n * 8, "texture coordinate set");
                 g->texCoords.resize(sets);
                 for (auto& set : g->texCoords)
                 {
                     set.resize(n);
                     r.Bytes(set.data(), n * 8);
                 }
                 // The count was read at the start of the struct but is checked only here, where
                 // the bytes left are those that can hold triangles.
                 g->triangles.resize(r.Count(triangles, 8, "triangle"));
                 for (Triangle& t : g->triangles)
                 {
                     std::uint16_t v[4];
                     r.Bytes(v, 8);
                     t.vertex[1] = v[0];  // stored as second, first, material, third
                     t.vertex[0] = v[1];
                     t.material = v[2];
                     t.vertex[2] = v[3];
                 }
                 // The least a target takes is 24 bytes: a sphere of four floats and two 4-byte
                 // markers for positions and normals.
                 g->morphTargets.resize(r.Count(targets, 24, "morph target"));
                 if (g->morphTargets.empty()) r.Throw("no morph target");
                 for (MorphTarget& m : g->morphTargets)
                 {
                     float sphere[4];
                     r.Bytes(sphere, 16);
                     // The stored sphere is kept as it is and not recomputed from the positions.
                     m.bound = {{sphere[0], sphere[1], sphere[2]}, sphere[3]};
                     const bool hasPositions = r.Get<std::int32_t>() != 0;
                     const bool hasNormals = r.Get<std::int32_t>() != 0;
                     for (auto [has, dst] :
                          {std::pair{hasPositions, &m.positions}, std::pair{hasNormals, &m.normals}})
                     {
                         if (!has) continue;
                         r.Count(static_cast<std::int64_t>(n), 12, "vertex");
                         dst->resize(n);
                         r.Bytes(dst->data(), n * 12);
                         if (dst == &m.normals) continue;  // mended once the faces are known
                         for (const V3& p : *dst)
                             if (!Finite(p)) r.Throw("bad vertex value");
                     }
                 }
             });
    const ChunkHeader ml = r.Expect(kChunkMaterialList, "material list");
    r.Inside(ml.length, [&] { ReadMaterialList(r, *g, version); });
    if (r.Remaining() > 0)
    {
        const ChunkHeader ext = r.Expect(kChunkExtension, "geometry extension");
        r.Inside(ext.length,
                 [&]
                 {
                     while (r.Remaining() > 0)
                     {
                         const ChunkHeader h = r.Header();
                         // Other extension types fall through and are skipped. The test for an
                         // empty triangle list means that the struct's triangles win over a mesh
                         // list, and that a second filled mesh list is ignored.
                         r.Inside(h.length,
                                  [&]
                                  {
                                      if (h.type == kPluginSkin)
                                          ReadSkin(r, *g, h.version);
                                      else if (h.type == kPluginBinMesh && g->triangles.empty())
                                          ReadBinMesh(r, *g);
                                  });
                     }
                 });
    }
    std::string why;
    // Materials, skin and mesh triangles come from later chunks than the vertices, so this is the
    // first point where all indices can be checked together. MendNormals indexes by triangle
    // corners without checks and must stay after it.
    if (!GeometryIsConsistent(g.get(), &why)) r.Throw(why);
    MendNormals(*g);
    return g.release();
}

// Owns everything read so far until the clump takes over, so a Fail at any depth frees it. Atomics
// go first, because they hold geometry references and point at frames.
struct ClumpParts
{
    std::vector<Frame*> frames;
    std::vector<Geometry*> geometries;
    std::vector<Atomic*> atomics;
    ~ClumpParts()
    {
        for (Atomic* a : atomics) AtomicDestroy(a);
        for (Geometry* g : geometries) GeometryDestroy(g);
        DestroyFrames(frames);
    }
};

Atomic* ReadAtomic(Reader& r, ClumpParts& parts)
{
    // A half-read atomic is not yet in ClumpParts, so this guard gives back the references it has
    // taken if a later field is bad.
    auto atomic = std::unique_ptr<Atomic, void (*)(Atomic*)>(AtomicCreate(), AtomicDestroy);
    const ChunkHeader sh = r.Expect(kChunkStruct, "atomic struct");
    std::int32_t frame = 0, geometry = 0;
    r.Inside(sh.length,
             [&]
             {
                 frame = r.Get<std::int32_t>();
                 geometry = r.Get<std::int32_t>();
                 atomic->flags = r.Get<std::uint32_t>();
             });
    if (frame < 0 || static_cast<std::size_t>(frame) >= parts.frames.size())
        r.Throw("atomic frame out of range");
    atomic->frame = parts.frames[frame];
    while (r.Remaining() > 0)
    {
        const ChunkHeader h = r.Header();
        r.Inside(
            h.length,
            [&]
            {
                // A geometry stored inside the atomic takes precedence over the index in the
                // struct; a second one is skipped.
                if (h.type == kChunkGeometry && !atomic->geometry)
                {
                    Geometry* g = ReadGeometry(r);
                    // The atomic takes its own reference here, so the one returned by ReadGeometry
                    // is dropped on the next line, leaving the atomic as the holder.
                    AtomicSetGeometry(atomic.get(), g);
                    GeometryDestroy(g);
                }
                else if (h.type == kChunkExtension)
                {
                    while (r.Remaining() > 0)
                    {
                        const ChunkHeader p = r.Header();
                        r.Inside(
                            p.length,
                            [&]
                            {
                                // Ten geometry indices and a range; other layouts are not ours.
                                if (p.type != kPluginLOD || p.length != 44) return;
                                for (int level = 0; level < kLODLevels; ++level)
                                {
                                    // -1 marks an empty level. Other values index the clump's
                                    // geometry list, which ReadClumpBody has fully read before the
                                    // first atomic.
                                    const std::int32_t gi = r.Get<std::int32_t>();
                                    if (gi < -1 || gi >= static_cast<std::int32_t>(parts.geometries.size()))
                                        r.Throw("level-of-detail geometry out of range");
                                    if (gi >= 0)
                                        AtomicSetLODGeometry(atomic.get(), level, parts.geometries[gi]);
                                }
                                const float range = r.Get<float>();
                                if (!std::isfinite(range) || range < 0) r.Throw("bad level-of-detail range");
                                atomic->lodRange = range;
                            });
                    }
                }
            });
    }
    // The struct's index is checked only when it is needed, so an atomic with its own geometry may
    // carry any number there.
    if (!atomic->geometry)
    {
        if (geometry < 0 || static_cast<std::size_t>(geometry) >= parts.geometries.size())
            r.Throw("atomic geometry out of range");
        AtomicSetGeometry(atomic.get(), parts.geometries[geometry]);
    }
    return atomic.release();
}

// Reads all parts first and assembles them only after the last check, so a clump is never built
// from a file that failed.
Clump* ReadClumpBody(Reader& r, const ChunkHeader& clumpHeader)
{
    ClumpParts parts;
    std::int64_t atomicCount = 0;
    r.Inside(clumpHeader.length,
             [&]
             {
                 const ChunkHeader sh = r.Expect(kChunkStruct, "clump struct");
                 // The number is only stored here. It can be checked once the lists before the
                 // atomics have been read, when the bytes left are known.
                 r.Inside(sh.length, [&] { atomicCount = r.Get<std::int32_t>(); });
                 const ChunkHeader fl = r.Expect(kChunkFrameList, "frame list");
                 r.Inside(fl.length, [&] { ReadFrameList(r, parts.frames); });
                 const ChunkHeader gl = r.Expect(kChunkGeometryList, "geometry list");
                 r.Inside(gl.length,
                          [&]
                          {
                              const ChunkHeader gs = r.Expect(kChunkStruct, "geometry list struct");
                              std::int64_t raw = 0;
                              r.Inside(gs.length, [&] { raw = r.Get<std::int32_t>(); });
                              // An item is at least a chunk header of 12 bytes, which is enough to
                              // refuse absurd counts before the loop. The atomics below are
                              // checked the same way.
                              const std::size_t count = r.Count(raw, 12, "geometry");
                              for (std::size_t i = 0; i < count; ++i)
                              {
                                  const ChunkHeader gh = r.Expect(kChunkGeometry, "geometry");
                                  r.Inside(gh.length, [&] { parts.geometries.push_back(ReadGeometry(r)); });
                              }
                          });
                 const std::size_t atomics = r.Count(atomicCount, 12, "atomic");
                 for (std::size_t i = 0; i < atomics; ++i)
                 {
                     const ChunkHeader ah = r.Expect(kChunkAtomic, "atomic");
                     r.Inside(ah.length, [&] { parts.atomics.push_back(ReadAtomic(r, parts)); });
                 }
                 // Lights, cameras and the clump's extension are not used.
             });
    Clump* clump = ClumpCreate();
    Frame* root = parts.frames[0];
    // A clump has a single root, so further parentless frames are hung under frame 0. With parents
    // -1, 0, -1 the third frame becomes a child of the first.
    for (std::size_t i = 1; i < parts.frames.size(); ++i)
        if (!parts.frames[i]->parent) FrameAddChild(root, parts.frames[i]);
    clump->SetFrame(root);
    // Waits until the frames form one tree under the clump, because a hierarchy may concern frames
    // that were read after the one carrying it.
    for (Frame* f : parts.frames)
        if (f->hierarchy) HierarchyAttach(f->hierarchy);
    // The clump owns the tree now; without this the destructor of `parts` would destroy it a
    // second time. The atomics are cleared below for the same reason. The geometries are left in
    // on purpose: the destructor drops the reader's references, and those that no atomic uses are
    // freed.
    parts.frames.clear();
    for (Atomic* a : parts.atomics) ClumpAddAtomic(clump, a);
    parts.atomics.clear();
    return clump;
}

// With `find`, other top-level chunks are skipped until a clump turns up; running out of data
// makes Header throw, so the search ends in null. Without it the very first chunk has to be the
// clump.
Clump* ReadClump(Stream* s, bool find)
{
    Reader r(s);
    try
    {
        ChunkHeader h = r.Header();
        while (find && h.type != kChunkClump)
        {
            r.Skip(h.length);
            h = r.Header();
        }
        if (h.type != kChunkClump) r.Throw("not a clump chunk");
        return ReadClumpBody(r, h);
    }
    catch (const Fail&)
    {
        return nullptr;
    }
}

// ---- writing ----

class Out
{
public:
    // Writes as many bytes as T has, so call sites cast to the file's width first. A bare size()
    // would put 8 bytes on a 64-bit build where the file needs 4.
    template <typename T>
    void Put(const T& v)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof v);
    }
    void Bytes(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    // Appends type, body length and library id, 12 bytes in all, then the body. The body must be
    // complete when passed in, since later additions to it would not reach this copy.
    void Chunk(std::uint32_t type, const Out& body)
    {
        Put(type);
        Put(static_cast<std::uint32_t>(body.bytes.size()));
        Put(LibraryIdFromVersion(kStreamVersion));
        Bytes(body.bytes.data(), body.bytes.size());
    }
    // NUL-terminated, padded with NULs to a multiple of 4 (names are patched in place).
    void PaddedString(const std::string& text)
    {
        Bytes(text.data(), text.size());
        // Room for one NUL is added before rounding up: "abc" takes 4 bytes, "tree" takes 8, and
        // an empty text still takes 4.
        const std::size_t total = (text.size() + 1 + 3) & ~std::size_t{3};
        bytes.insert(bytes.end(), total - text.size(), 0);
    }
    std::vector<std::uint8_t> bytes;
};

// The counterpart of ReadMatrix16. The fourth column is filled with 0, 0, 0, 1 to make a regular
// affine matrix, although that reader ignores it.
void PutMatrix16(Out& o, const Matrix& m)
{
    const float f[16] = {m.right.x, m.right.y, m.right.z, 0, m.up.x,  m.up.y,  m.up.z,  0,
                         m.at.x,    m.at.y,    m.at.z,    0, m.pos.x, m.pos.y, m.pos.z, 1};
    o.Bytes(f, sizeof f);
}

// The length counts the closing NUL: "ab" is written as 3 followed by three bytes. Reader::String
// cuts the NUL off again.
void PutLengthString(Out& o, const std::string& text)
{
    o.Put(static_cast<std::int32_t>(text.size() + 1));
    o.Bytes(text.c_str(), text.size() + 1);
}

// Adds the frame's plugin chunks to `ext` and returns false if a registered writer fails; the
// caller then gives up the whole clump.
bool WriteFrameExtension(Out& ext, Frame* f)
{
    bool ok = true;
    ForAllFrameStreams(
        [&](std::uint32_t id, const FrameStreamCallbacks& cb)
        {
            // User data and hierarchies are written by the code below, so a callback registered
            // under either id must not add a second chunk.
            if (id == kPluginUserData || id == kPluginHAnim || !cb.size || !cb.write) return;
            const std::int32_t size = cb.size(f);
            if (size <= 0) return;
            Stream* s = StreamOpenWrite();
            // The bytes written must match the size announced, since a reader callback is given
            // the chunk's length. After one failure the remaining writers are no longer called,
            // because `ok` is tested first.
            ok = ok && cb.write(s, size, f) && StreamBytes(s).size() == static_cast<std::size_t>(size);
            Out body;
            body.Bytes(StreamBytes(s).data(), StreamBytes(s).size());
            StreamClose(s);
            ext.Chunk(id, body);
        });
    if (f->hanimId >= 0 || f->hierarchy)
    {
        Out h;
        h.Put(std::int32_t{0x100});
        h.Put(f->hanimId);
        const Hierarchy* hy = f->hierarchy;
        // A count of 0 ends the chunk after this field, which is where ReadHAnim stops as well.
        h.Put(static_cast<std::int32_t>(hy ? hy->nodes.size() : 0));
        if (hy)
        {
            h.Put(hy->flags);
            h.Put(hy->keyFrameSize);
            for (const HierarchyNode& n : hy->nodes)
            {
                h.Put(n.id);
                h.Put(n.index);
                h.Put(n.flags);
            }
        }
        ext.Chunk(kPluginHAnim, h);
    }
    if (!f->userData.empty())
    {
        Out u;
        u.Put(static_cast<std::int32_t>(f->userData.size()));
        for (const UserDataArray& a : f->userData)
        {
            PutLengthString(u, a.name);
            u.Put(static_cast<std::int32_t>(a.format));
            // The element count comes from the array that fits the format, and the same array is
            // written below; the two must agree or the reader loses its place.
            u.Put(static_cast<std::int32_t>(a.Count()));
            if (a.format == UserDataFormat::Int) u.Bytes(a.ints.data(), a.ints.size() * 4);
            if (a.format == UserDataFormat::Real) u.Bytes(a.reals.data(), a.reals.size() * 4);
            if (a.format == UserDataFormat::Text)
                for (const std::string& t : a.texts) PutLengthString(u, t);
        }
        ext.Chunk(kPluginUserData, u);
    }
    return ok;
}

void WriteMaterial(Out& list, const Material& m)
{
    Out mat, st;
    st.Put(std::int32_t{0});
    st.Put(m.color);
    st.Put(std::int32_t{0});
    // Follows the name and not the texture pointer, so a material whose texture was not found when
    // read still keeps its names when written.
    st.Put(static_cast<std::int32_t>(m.textureName.empty() ? 0 : 1));
    st.Put(m.ambient);
    st.Put(m.specular);
    st.Put(m.diffuse);
    mat.Chunk(kChunkStruct, st);
    if (!m.textureName.empty())
    {
        Out tex, ts, name, mask;
        ts.Put(m.textureFilter);
        tex.Chunk(kChunkStruct, ts);
        name.PaddedString(m.textureName);
        tex.Chunk(kChunkString, name);
        mask.PaddedString(m.maskName);
        tex.Chunk(kChunkString, mask);
        tex.Chunk(kChunkExtension, Out{});
        mat.Chunk(kChunkTexture, tex);
    }
    mat.Chunk(kChunkExtension, Out{});
    list.Chunk(kChunkMaterial, mat);
}

// Triangles always go into the struct, even those that came from a mesh list, and no mesh list is
// written.
void WriteGeometry(Out& list, const Geometry& g)
{
    Out geo, st;
    // The set count, the native marker and the prelit and texture bits are cleared and then set
    // from the arrays themselves, because the reader uses them to work out which data follows.
    std::uint32_t flags = g.flags & 0xFF00FFFFu & ~0x01000000u;
    flags &= ~(kGeometryPrelit | kGeometryTextured | kGeometryTextured2);
    if (!g.prelit.empty()) flags |= kGeometryPrelit;
    if (g.texCoords.size() == 1) flags |= kGeometryTextured;
    if (g.texCoords.size() > 1) flags |= kGeometryTextured2;
    if (!g.morphTargets.empty() && !g.morphTargets[0].normals.empty()) flags |= kGeometryNormals;
    // Two sets give 0x00020000 here along with the 0x80 bit set above; the reader takes the number
    // from this byte first.
    flags |= static_cast<std::uint32_t>(g.texCoords.size() & 0xFF) << 16;
    st.Put(flags);
    st.Put(static_cast<std::int32_t>(g.triangles.size()));
    st.Put(static_cast<std::int32_t>(g.vertexCount));
    st.Put(static_cast<std::int32_t>(g.morphTargets.size()));
    st.Bytes(g.prelit.data(), g.prelit.size() * 4);
    for (const auto& set : g.texCoords) st.Bytes(set.data(), set.size() * 8);
    for (const Triangle& t : g.triangles)
    {
        // Same odd order as in ReadGeometry: corners 5, 6, 7 with material 2 are stored as 6, 5,
        // 2, 7.
        const std::uint16_t v[4] = {t.vertex[1], t.vertex[0], t.material, t.vertex[2]};
        st.Bytes(v, 8);
    }
    for (const MorphTarget& m : g.morphTargets)
    {
        const float s[4] = {m.bound.center.x, m.bound.center.y, m.bound.center.z, m.bound.radius};
        st.Bytes(s, 16);
        st.Put(static_cast<std::int32_t>(m.positions.empty() ? 0 : 1));
        st.Put(static_cast<std::int32_t>(m.normals.empty() ? 0 : 1));
        st.Bytes(m.positions.data(), m.positions.size() * 12);
        st.Bytes(m.normals.data(), m.normals.size() * 12);
    }
    geo.Chunk(kChunkStruct, st);
    Out ml, mls;
    mls.Put(static_cast<std::int32_t>(g.materials.size()));
    // Each material is written out in full. Copies made by ReadMaterialList are separate objects
    // by now, so sharing is not restored.
    for (std::size_t i = 0; i < g.materials.size(); ++i) mls.Put(std::int32_t{-1});
    ml.Chunk(kChunkStruct, mls);
    for (const auto& m : g.materials) WriteMaterial(ml, *m);
    geo.Chunk(kChunkMaterialList, ml);
    Out ext;
    if (g.skin)
    {
        const Skin& s = *g.skin;
        Out sk;
        // The count follows the weights: a zero one would mean the older layout
        // to a reader of this version stamp.
        const std::uint8_t head[4] = {static_cast<std::uint8_t>(s.boneCount),
                                      static_cast<std::uint8_t>(s.usedBones.size()),
                                      static_cast<std::uint8_t>(SkinMaxWeights(s)), 0};
        sk.Bytes(head, 4);
        sk.Bytes(s.usedBones.data(), s.usedBones.size());
        sk.Bytes(s.boneIndices.data(), s.boneIndices.size() * 4);
        sk.Bytes(s.weights.data(), s.weights.size() * 16);
        for (const Matrix& m : s.inverseBind) PutMatrix16(sk, m);
        // Three closing words after the matrices, which ReadSkin leaves unread.
        const std::uint32_t split[3] = {0, 0, 0};
        sk.Bytes(split, sizeof split);
        ext.Chunk(kPluginSkin, sk);
    }
    geo.Chunk(kChunkExtension, ext);
    list.Chunk(kChunkGeometry, geo);
}

}  // namespace

// Reads from the stream's current position. The reason for a failure stays on the stream and is
// not copied to ModelLastError.
Clump* ClumpStreamRead(Stream* stream)
{
    return ReadClump(stream, false);
}

Clump* ClumpStreamFindAndRead(Stream* stream)
{
    return ReadClump(stream, true);
}

// Returns a reference to the shared string, whose text changes with the next failed ReadDffFile or
// ReadDffMemory; copy it to keep it.
const std::string& ModelLastError()
{
    return LastError();
}

Clump* ReadDffFile(std::string_view gamePath)
{
    Stream* s = StreamOpenFile(gamePath);
    if (!s)
    {
        LastError() = "cannot read " + std::string(gamePath);
        return nullptr;
    }
    Clump* c = ClumpStreamFindAndRead(s);
    // The reason belongs to the stream, so it is copied before the stream is closed.
    if (!c) LastError() = StreamError(s);
    StreamClose(s);
    return c;
}

Clump* ReadDffMemory(const void* data, std::size_t size)
{
    Stream* s = StreamOpenMemory(data, size);
    if (!s)
    {
        LastError() = "no image";
        return nullptr;
    }
    Clump* c = ClumpStreamFindAndRead(s);
    if (!c) LastError() = StreamError(s);
    StreamClose(s);
    return c;
}

// Builds the whole clump in memory and touches the stream only in the last statement, so a refusal
// on the way leaves the stream unwritten.
bool ClumpStreamWrite(Stream* stream, Clump* clump)
{
    if (!stream || !clump || !clump->GetFrame()) return false;
    // The clump's root is entered by hand, and the walk adds the frames below it. Parents must
    // precede their children in this list, since ReadFrameList refuses a parent index that is not
    // lower than the frame's own.
    std::vector<Frame*> frames{clump->GetFrame()};
    FrameWalkDepthFirst(clump->GetFrame(), [&](Frame* f) { frames.push_back(f); });
    std::map<const Frame*, std::int32_t> frameIndex;
    for (std::size_t i = 0; i < frames.size(); ++i) frameIndex[frames[i]] = static_cast<std::int32_t>(i);
    std::vector<const Geometry*> geometries;
    // Returns the geometry's place in the list, adding it when it is new. A geometry shared by
    // several atomics or levels is thus written once and found by the same index each time.
    auto geometryIndex = [&](const Geometry* g)
    {
        for (std::size_t i = 0; i < geometries.size(); ++i)
            if (geometries[i] == g) return static_cast<std::int32_t>(i);
        geometries.push_back(g);
        return static_cast<std::int32_t>(geometries.size() - 1);
    };
    // An atomic without a geometry, or at a frame outside the clump's tree, has no valid index to
    // write, so the clump is refused.
    for (const Atomic* a : clump->Atomics())
    {
        if (!a->geometry || !frameIndex.count(a->frame)) return false;
        geometryIndex(a->geometry);
    }
    // Level geometries must be registered before the geometry list is written; one found later
    // would get an index beyond the stored count.
    for (const Atomic* a : clump->Atomics())
        for (const Geometry* g : a->lod)
            if (g) geometryIndex(g);

    Out body, st;
    st.Put(static_cast<std::int32_t>(clump->Atomics().size()));
    // The two zeros fill the struct; ReadClumpBody uses only the atomic count before them.
    st.Put(std::int32_t{0});
    st.Put(std::int32_t{0});
    body.Chunk(kChunkStruct, st);

    Out fl, fls;
    fls.Put(static_cast<std::int32_t>(frames.size()));
    for (Frame* f : frames)
    {
        const Matrix& m = f->modelling;
        const float v[12] = {m.right.x, m.right.y, m.right.z, m.up.x,  m.up.y,  m.up.z,
                             m.at.x,    m.at.y,    m.at.z,    m.pos.x, m.pos.y, m.pos.z};
        fls.Bytes(v, sizeof v);
        fls.Put(f->parent ? frameIndex[f->parent] : std::int32_t{-1});
        fls.Put(std::int32_t{0});
    }
    fl.Chunk(kChunkStruct, fls);
    // Each frame gets an extension, even an empty one, because the reader pairs them with frames
    // by position.
    for (Frame* f : frames)
    {
        Out ext;
        if (!WriteFrameExtension(ext, f)) return false;
        fl.Chunk(kChunkExtension, ext);
    }
    body.Chunk(kChunkFrameList, fl);

    Out gl, gls;
    gls.Put(static_cast<std::int32_t>(geometries.size()));
    gl.Chunk(kChunkStruct, gls);
    for (const Geometry* g : geometries) WriteGeometry(gl, *g);
    body.Chunk(kChunkGeometryList, gl);

    for (const Atomic* a : clump->Atomics())
    {
        Out at, ats, ext;
        ats.Put(frameIndex[a->frame]);
        // The geometry was registered above, so this lookup finds it and does not lengthen the
        // list that has already been written.
        ats.Put(geometryIndex(a->geometry));
        ats.Put(a->flags);
        ats.Put(std::int32_t{0});
        at.Chunk(kChunkStruct, ats);
        // The chunk is written if there is a range or at least one filled level, so a range
        // without geometries survives too.
        bool hasLod = a->lodRange > 0;
        for (const Geometry* g : a->lod) hasLod = hasLod || g;
        if (hasLod)
        {
            Out lod;
            // Ten indices and one float make 44 bytes, the only length ReadAtomic accepts. Levels
            // stay in slot order with -1 for the empty ones.
            for (const Geometry* g : a->lod) lod.Put(g ? geometryIndex(g) : std::int32_t{-1});
            lod.Put(a->lodRange);
            ext.Chunk(kPluginLOD, lod);
        }
        at.Chunk(kChunkExtension, ext);
        body.Chunk(kChunkAtomic, at);
    }
    body.Chunk(kChunkExtension, Out{});
    Out all;
    all.Chunk(kChunkClump, body);
    return StreamWrite(stream, all.bytes.data(), all.bytes.size());
}

// An empty result means the clump could not be written, as a successful write holds at least a
// chunk header. The bytes are copied out before the stream is closed.
std::vector<std::uint8_t> ClumpToBytes(Clump* clump)
{
    Stream* s = StreamOpenWrite();
    std::vector<std::uint8_t> bytes;
    if (ClumpStreamWrite(s, clump)) bytes = StreamBytes(s);
    StreamClose(s);
    return bytes;
}

}  // namespace kit
