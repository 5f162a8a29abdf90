// Model stream files: writer and reader round trips, real files, broken and
// mutated files, hierarchy animation, skinning and levels of detail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>

#include "demodata/demo_models.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/frame.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"
#include "platform/kit/stream.h"
#include "platform/kit/texture.h"
#include "platform/sys/diag.h"
#include "sha256.h"
#include "support/test_env.h"

namespace
{

void ExpectV3(kit::V3 a, kit::V3 b, const char* what);

// ---- a frame-name plugin as the game registers it ----

std::int32_t& NameOffset()
{
    static std::int32_t offset = -1;
    return offset;
}

// Registers the name extension afresh (no frame may exist then; other tests
// register their own) and its stream callbacks.
void UseFrameNames()
{
    ASSERT_TRUE(kit::ResetFrameRegistry());
    NameOffset() = kit::RegisterFrameExtension(
        kit::kPluginFrameName, sizeof(char*), [](void* b, kit::Frame*) { *static_cast<char**>(b) = nullptr; },
        [](void* b, kit::Frame*) { kit::Free(*static_cast<char**>(b)); });
    ASSERT_GE(NameOffset(), 0);
    kit::FrameStreamCallbacks cb;
    cb.read = [](kit::Stream* s, std::int32_t length, kit::Frame* f)
    {
        auto** name = static_cast<char**>(kit::FrameExtension(f, NameOffset(), sizeof(char*)));
        if (!name || length <= 0) return false;
        // One byte more than the chunk, so that a name without its zero still ends.
        char* text = static_cast<char*>(kit::Malloc(static_cast<std::size_t>(length) + 1));
        if (!text || !kit::StreamRead(s, text, static_cast<std::size_t>(length)))
        {
            kit::Free(text);
            return false;
        }
        text[length] = 0;
        kit::Free(*name);
        *name = text;
        return true;
    };
    cb.write = [](kit::Stream* s, std::int32_t length, const kit::Frame* f)
    {
        auto** name =
            static_cast<char**>(kit::FrameExtension(const_cast<kit::Frame*>(f), NameOffset(), sizeof(char*)));
        return name && *name && kit::StreamWrite(s, *name, static_cast<std::size_t>(length));
    };
    cb.size = [](const kit::Frame* f) -> std::int32_t
    {
        auto** name =
            static_cast<char**>(kit::FrameExtension(const_cast<kit::Frame*>(f), NameOffset(), sizeof(char*)));
        return name && *name ? static_cast<std::int32_t>(std::strlen(*name) + 1) : 0;
    };
    kit::RegisterFrameStream(kit::kPluginFrameName, cb);
}

void SetName(kit::Frame* f, const char* text)
{
    auto** name = static_cast<char**>(kit::FrameExtension(f, NameOffset(), sizeof(char*)));
    ASSERT_NE(name, nullptr);
    *name = static_cast<char*>(kit::Malloc(std::strlen(text) + 1));
    std::strcpy(*name, text);
}

std::string GetName(kit::Frame* f)
{
    auto** name = static_cast<char**>(kit::FrameExtension(f, NameOffset(), sizeof(char*)));
    return name && *name ? *name : "";
}

std::vector<kit::Frame*> AllFrames(kit::Clump* c)
{
    std::vector<kit::Frame*> v{c->GetFrame()};
    kit::FrameWalkDepthFirst(c->GetFrame(), [&](kit::Frame* f) { v.push_back(f); });
    return v;
}

// ---- the test model ----

kit::Geometry* Quad(const char* texture, kit::RGBA color, int firstMaterialUse)
{
    kit::Geometry* g = kit::GeometryCreate(4);
    g->flags =
        kit::kGeometryPositions | kit::kGeometryNormals | kit::kGeometryTextured | kit::kGeometryPrelit;
    g->morphTargets[0].positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    g->morphTargets[0].normals.assign(4, {0, 0, 1});
    g->texCoords = {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
    g->prelit.assign(4, {200, 150, 100, 255});
    for (int i = 0; i < 2; ++i)
    {
        auto m = std::make_unique<kit::Material>();
        m->color = color;
        m->textureName = i == 0 ? texture : "";
        m->specular = 0.25f;
        g->materials.push_back(std::move(m));
    }
    kit::Triangle a, b;
    a.vertex[0] = 0, a.vertex[1] = 1, a.vertex[2] = 2,
    a.material = static_cast<std::uint16_t>(firstMaterialUse);
    b.vertex[0] = 0, b.vertex[1] = 2, b.vertex[2] = 3, b.material = 0;
    g->triangles = {a, b};
    kit::GeometryComputeBounds(g);
    return g;
}

// root -> body -> arm (three levels) and root -> leg; a hierarchy of body and
// arm on body; a rigid atomic at body and a skinned one at root.
kit::Clump* MakeTestClump()
{
    kit::Clump* c = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    kit::Frame* body = kit::FrameCreate();
    kit::Frame* arm = kit::FrameCreate();
    kit::Frame* leg = kit::FrameCreate();
    kit::FrameAddChild(root, body);
    kit::FrameAddChild(body, arm);
    kit::FrameAddChild(root, leg);
    kit::FrameTranslate(body, {0, 1, 0}, kit::Combine::Replace);
    kit::FrameRotate(arm, {0, 0, 1}, 30, kit::Combine::Replace);
    kit::FrameTranslate(arm, {0.5f, 0.25f, 0}, kit::Combine::PostConcat);
    kit::FrameTranslate(leg, {0, -1, 0}, kit::Combine::Replace);
    c->SetFrame(root);
    SetName(root, "root");
    SetName(body, "torso");  // six characters: a 7-byte chunk
    SetName(arm, "arm");
    kit::UserDataArray ints, reals, texts;
    ints.name = "ints";
    ints.format = kit::UserDataFormat::Int;
    ints.ints = {1, -2, 3};
    reals.name = "reals";
    reals.format = kit::UserDataFormat::Real;
    reals.reals = {0.5f, 2.25f};
    texts.name = "tags";
    texts.format = kit::UserDataFormat::Text;
    texts.texts = {"first", "", "100 45 60"};
    *kit::FrameUserData(body) = {ints, reals, texts};
    kit::FrameSetHAnimId(body, 7);
    kit::FrameSetHAnimId(arm, 9);
    std::vector<kit::HierarchyNode> nodes(2);
    nodes[0] = {7, 0, 0, nullptr};
    nodes[1] = {9, 1, kit::kNodePop, nullptr};
    kit::FrameSetHierarchy(body, kit::HierarchyCreate(nodes, 0));

    kit::Atomic* rigid = kit::AtomicCreate();
    rigid->frame = body;
    kit::Geometry* g1 = Quad("tex_a", {255, 0, 0, 255}, 1);
    kit::AtomicSetGeometry(rigid, g1);
    kit::GeometryDestroy(g1);
    kit::ClumpAddAtomic(c, rigid);

    kit::Atomic* skinned = kit::AtomicCreate();
    skinned->frame = root;
    kit::Geometry* g2 = Quad("Hb_face_export", {0, 0, 255, 255}, 0);
    auto skin = std::make_unique<kit::Skin>();
    skin->boneCount = 2;
    skin->usedBones = {0, 1};
    skin->boneIndices = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    skin->weights = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0.75f, 0.25f, 0, 0}};
    skin->inverseBind = {kit::MatrixTranslation({0, -1, 0}), kit::MatrixTranslation({-0.5f, -1.25f, 0})};
    g2->skin = std::move(skin);
    kit::AtomicSetGeometry(skinned, g2);
    kit::GeometryDestroy(g2);
    kit::AtomicSetLODRange(skinned, 110);
    kit::AtomicSetLODGeometry(skinned, 0, skinned->geometry);
    kit::ClumpAddAtomic(c, skinned);
    return c;
}

class KitModel : public testing::Test
{
protected:
    void SetUp() override
    {
        UseFrameNames();
        frames_ = kit::FrameCount();
        textures_ = kit::TextureCount();
    }
    void TearDown() override
    {
        EXPECT_EQ(kit::FrameCount(), frames_) << "frames leaked";
        EXPECT_EQ(kit::TextureCount(), textures_) << "textures leaked";
    }
    std::vector<std::uint8_t> TestBytes()
    {
        kit::Clump* c = MakeTestClump();
        std::vector<std::uint8_t> bytes = kit::ClumpToBytes(c);
        kit::ClumpDestroy(c);
        return bytes;
    }
    int frames_ = 0, textures_ = 0;
};

TEST_F(KitModel, WriterThenReaderKeepsEveryPart)
{
    const std::vector<std::uint8_t> bytes = TestBytes();
    ASSERT_GT(bytes.size(), 100u);
    kit::Clump* c = kit::ReadDffMemory(bytes.data(), bytes.size());
    ASSERT_NE(c, nullptr) << kit::ModelLastError();
    // Same bytes when written again: nothing lost or reordered.
    EXPECT_EQ(kit::ClumpToBytes(c), bytes);

    const std::vector<kit::Frame*> frames = AllFrames(c);
    ASSERT_EQ(frames.size(), 4u);
    kit::Frame* body = frames[1];
    kit::Frame* arm = frames[2];
    EXPECT_EQ(GetName(frames[0]), "root");
    EXPECT_EQ(GetName(body), "torso");
    EXPECT_EQ(GetName(arm), "arm");
    EXPECT_EQ(GetName(frames[3]), "");
    EXPECT_EQ(kit::FrameGetParent(arm), body);
    EXPECT_NEAR(kit::FrameGetLTM(arm).pos.y, 1.25f, 1e-6f);
    EXPECT_NEAR(kit::FrameGetLTM(arm).right.y, 0.5f, 1e-6f);  // 30 degrees about Z

    ASSERT_EQ(kit::FrameUserDataCount(body), 3);
    const auto& ud = *kit::FrameUserData(body);
    EXPECT_EQ(ud[0].ints, (std::vector<std::int32_t>{1, -2, 3}));
    EXPECT_EQ(ud[1].reals, (std::vector<float>{0.5f, 2.25f}));
    EXPECT_EQ(ud[2].name, "tags");
    EXPECT_FALSE(kit::FrameUserDataIsText(body, 0));
    EXPECT_EQ(kit::FrameUserDataText(body, 0, 0), nullptr);
    EXPECT_STREQ(kit::FrameUserDataText(body, 2, 2), "100 45 60");
    EXPECT_STREQ(kit::FrameUserDataText(body, 2, 1), "");
    EXPECT_EQ(kit::FrameUserDataText(body, 2, 3), nullptr);

    kit::Hierarchy* h = kit::ClumpFindHierarchy(c);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->parentFrame, body);
    ASSERT_EQ(kit::HierarchyNodeCount(h), 2);
    EXPECT_EQ(h->nodes[0].frame, body);
    EXPECT_EQ(h->nodes[1].frame, arm);
    EXPECT_EQ(kit::HierarchyIdToIndex(h, 9), 1);

    ASSERT_EQ(c->Atomics().size(), 2u);
    kit::Atomic* rigid = c->Atomics()[0];
    kit::Atomic* skinned = c->Atomics()[1];
    EXPECT_EQ(rigid->frame, body);
    EXPECT_FALSE(kit::GeometryHasSkin(rigid->geometry));
    ASSERT_TRUE(kit::GeometryHasSkin(skinned->geometry));
    EXPECT_EQ(rigid->geometry->materials[0]->textureName, "tex_a");
    EXPECT_EQ(rigid->geometry->materials[0]->color.r, 255);
    EXPECT_EQ(skinned->geometry->materials[0]->color.b, 255);
    EXPECT_EQ(skinned->geometry->materials[1]->textureName, "");
    EXPECT_FLOAT_EQ(rigid->geometry->materials[0]->specular, 0.25f);
    EXPECT_EQ(rigid->geometry->triangles[0].material, 1);
    EXPECT_EQ(rigid->geometry->triangles[0].vertex[1], 1);
    EXPECT_EQ(rigid->geometry->prelit[2].g, 150);
    const kit::Skin& s = *skinned->geometry->skin;
    EXPECT_EQ(s.boneCount, 2);
    EXPECT_EQ(s.boneIndices[2][0], 1);
    EXPECT_FLOAT_EQ(s.weights[3][1], 0.25f);
    EXPECT_FLOAT_EQ(s.inverseBind[1].pos.y, -1.25f);
    EXPECT_FLOAT_EQ(skinned->lodRange, 110.0f);
    EXPECT_EQ(kit::AtomicGetLODGeometry(skinned, 0), skinned->geometry);
    EXPECT_NEAR(kit::AtomicGetBoundingSphere(rigid).radius, std::sqrt(2.0f), 1e-5f);
    kit::ClumpDestroy(c);
}

// A copy is the clump reading the file again gives, on frames and hierarchies
// of its own, sharing the geometries, and outlives the clump it was made from.
TEST_F(KitModel, ACloneIsTheModelReadAgainSharingItsGeometry)
{
    const std::vector<std::uint8_t> bytes = TestBytes();
    kit::Clump* source = kit::ReadDffMemory(bytes.data(), bytes.size());
    ASSERT_NE(source, nullptr) << kit::ModelLastError();
    kit::Clump* copy = kit::ClumpClone(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(kit::ClumpToBytes(copy), bytes);

    const std::vector<kit::Frame*> mine = AllFrames(copy), theirs = AllFrames(source);
    ASSERT_EQ(mine.size(), theirs.size());
    for (std::size_t i = 0; i < mine.size(); ++i)
    {
        EXPECT_NE(mine[i], theirs[i]);
        EXPECT_EQ(GetName(mine[i]), GetName(theirs[i]));
    }
    kit::Hierarchy* h = kit::ClumpFindHierarchy(copy);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h, kit::ClumpFindHierarchy(source));
    EXPECT_EQ(h->parentFrame, mine[1]);
    EXPECT_EQ(h->nodes[1].frame, mine[2]);
    ASSERT_EQ(copy->Atomics().size(), 2u);
    EXPECT_EQ(copy->Atomics()[0]->frame, mine[1]);
    EXPECT_EQ(copy->Atomics()[0]->geometry, source->Atomics()[0]->geometry);
    EXPECT_EQ(copy->Atomics()[0]->geometry->refs, 2);
    EXPECT_EQ(kit::AtomicGetLODGeometry(copy->Atomics()[1], 0), source->Atomics()[1]->geometry);

    // Posing the copy leaves the source's frames where they were.
    kit::FrameTranslate(mine[1], {0, 5, 0}, kit::Combine::Replace);
    EXPECT_NEAR(kit::FrameGetLTM(theirs[2]).pos.y, 1.25f, 1e-6f);
    kit::FrameTranslate(mine[1], {0, 1, 0}, kit::Combine::Replace);

    kit::ClumpDestroy(source);
    EXPECT_EQ(kit::ClumpToBytes(copy), bytes);
    EXPECT_EQ(copy->Atomics()[0]->geometry->refs, 1);
    EXPECT_EQ(kit::ClumpClone(nullptr), nullptr);
    kit::ClumpDestroy(copy);
}

TEST_F(KitModel, TextureNamesArePaddedSoThatAPatchStaysInsideItsField)
{
    std::vector<std::uint8_t> bytes = TestBytes();
    const std::string face = "Hb_face_export";
    const auto at = std::search(bytes.begin(), bytes.end(), face.begin(), face.end());
    ASSERT_NE(at, bytes.end());
    const std::size_t offset = static_cast<std::size_t>(at - bytes.begin());
    // The string chunk holds 16 bytes: 14 characters, the zero and one pad byte.
    std::uint32_t length = 0;
    std::memcpy(&length, &bytes[offset - 8], 4);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(bytes[offset + 14], 0);
    EXPECT_EQ(bytes[offset + 15], 0);
    // The game's face patch writes exactly 16 bytes in place.
    std::memcpy(&bytes[offset], "Hb_face_expor12", 16);
    kit::Clump* c = kit::ReadDffMemory(bytes.data(), bytes.size());
    ASSERT_NE(c, nullptr) << kit::ModelLastError();
    EXPECT_EQ(c->Atomics()[1]->geometry->materials[0]->textureName, "Hb_face_expor12");
    EXPECT_EQ(c->Atomics()[0]->geometry->materials[0]->textureName, "tex_a");
    kit::ClumpDestroy(c);
    // A frame name of six characters writes a chunk of seven bytes.
    const std::string torso = "torso";
    const auto n = std::search(bytes.begin(), bytes.end(), torso.begin(), torso.end());
    ASSERT_NE(n, bytes.end());
    std::uint32_t nameChunk[2];
    std::memcpy(nameChunk, &*(n - 12), 8);
    EXPECT_EQ(nameChunk[0], kit::kPluginFrameName);
    EXPECT_EQ(nameChunk[1], 6u);  // "torso" + zero
}

TEST_F(KitModel, TexturesAreFoundByNameWhenTheModelIsRead)
{
    hbtest::TempWorkDir dir;
    // A 1 x 1 BMP named as the first material's texture.
    const std::uint8_t bmp[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0,  0,  0, 1, 0,
                                  0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,  0,  0,  0, 0, 0,
                                  0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 10, 20, 30, 0};
    dir.Write("tex_a.bmp", std::string(reinterpret_cast<const char*>(bmp), sizeof bmp));
    const std::vector<std::uint8_t> bytes = TestBytes();
    kit::ImageSetPath("");
    kit::Clump* c = kit::ReadDffMemory(bytes.data(), bytes.size());
    ASSERT_NE(c, nullptr);
    kit::Texture* t = c->Atomics()[0]->geometry->materials[0]->texture;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(kit::TextureImage(t).Pixel(0, 0)[0], 30);
    EXPECT_EQ(c->Atomics()[1]->geometry->materials[0]->texture, nullptr);  // not there: untextured
    kit::ClumpDestroy(c);

    // A texture name is a file name: one that climbs into a folder is kept but never looked up.
    dir.Write("sub/face.bmp", std::string(reinterpret_cast<const char*>(bmp), sizeof bmp));
    std::vector<std::uint8_t> patched = bytes;
    const std::string face = "Hb_face_export";
    const auto at = std::search(patched.begin(), patched.end(), face.begin(), face.end());
    ASSERT_NE(at, patched.end());
    std::memcpy(&*at, "sub\\face\0\0\0\0\0\0\0", 16);
    c = kit::ReadDffMemory(patched.data(), patched.size());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Atomics()[1]->geometry->materials[0]->textureName, "sub\\face");
    EXPECT_EQ(c->Atomics()[1]->geometry->materials[0]->texture, nullptr);
    kit::ClumpDestroy(c);
}

// ---- broken files: every row fails whole and leaves nothing behind ----

// Captures debug lines while it lives.
class DebugLines
{
public:
    DebugLines() : old_(sys::SetDebugSink([this](std::string_view t) { lines_.emplace_back(t); })) {}
    ~DebugLines() { sys::SetDebugSink(old_); }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    sys::DebugSink old_;
};

struct ChunkAt
{
    std::uint32_t type;
    std::size_t offset;  // of the header
};

// Every chunk of our own files, in file order (containers are walked).
void WalkChunks(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to,
                std::vector<ChunkAt>& out)
{
    static const std::uint32_t containers[] = {0x10, 0x0E, 0x1A, 0x0F, 0x14, 0x08, 0x07, 0x06, 0x03};
    while (from + 12 <= to)
    {
        std::uint32_t h[2];
        std::memcpy(h, &b[from], 8);
        out.push_back({h[0], from});
        if (std::find(std::begin(containers), std::end(containers), h[0]) != std::end(containers))
            WalkChunks(b, from + 12, from + 12 + h[1], out);
        from += 12 + h[1];
    }
}

std::size_t Nth(const std::vector<ChunkAt>& chunks, std::uint32_t type, int n)
{
    for (const ChunkAt& c : chunks)
        if (c.type == type && n-- == 0) return c.offset;
    return std::string::npos;
}

void Poke32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

TEST_F(KitModel, BrokenFilesFailWhole)
{
    const std::vector<std::uint8_t> good = TestBytes();
    std::vector<ChunkAt> chunks;
    WalkChunks(good, 0, good.size(), chunks);
    const std::size_t frameList = Nth(chunks, kit::kChunkFrameList, 0);
    const std::size_t firstGeometry = Nth(chunks, kit::kChunkGeometry, 0);
    const std::size_t atomic = Nth(chunks, kit::kChunkAtomic, 0);
    const std::size_t skin = Nth(chunks, kit::kPluginSkin, 0);
    const std::size_t userData = Nth(chunks, kit::kPluginUserData, 0);
    const std::size_t materialList = Nth(chunks, kit::kChunkMaterialList, 0);
    const std::size_t hanim = Nth(chunks, kit::kPluginHAnim, 0);
    ASSERT_NE(skin, std::string::npos);
    ASSERT_NE(userData, std::string::npos);
    // Offsets below are header + 12 (the container's struct header) + field.
    const std::size_t lod = Nth(chunks, kit::kPluginLOD, 0);
    ASSERT_NE(lod, std::string::npos);
    // Four frames (root, body, arm, leg) and two geometries: the first index past each table.
    const struct
    {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* reason = nullptr;  // part of ModelLastError when given
    } rows[] = {
        {"clump longer than the file", 4, static_cast<std::uint32_t>(good.size())},
        {"frame count one past the chunk", frameList + 24, 5, "frame count larger than its chunk"},
        {"atomic frame one past the frames", atomic + 24, 4, "atomic frame out of range"},
        {"atomic geometry one past the list", atomic + 28, 2, "atomic geometry out of range"},
        {"material reference to itself", materialList + 24 + 8, 1, "material reference out of range"},
        {"level-of-detail geometry one past the list", lod + 12, 2, "level-of-detail geometry out of range"},
        {"level-of-detail range negative", lod + 12 + 40, 0xBF800000, "bad level-of-detail range"},
        {"frame count past the chunk", frameList + 24, 0x7FFFFFFF},
        {"frame count negative", frameList + 24, 0xFFFFFFFF},
        {"frame parent is itself", frameList + 24 + 4 + 56 + 48, 1},
        {"frame parent below -1", frameList + 24 + 4 + 48, 0xFFFFFFFE},
        {"geometry longer than its list", firstGeometry + 4, 0x10000},
        {"triangle count past the chunk", firstGeometry + 24 + 4, 0x20000000},
        {"vertex count past 16-bit indices", firstGeometry + 24 + 8, 70000},
        {"morph target count zero", firstGeometry + 24 + 12, 0},
        // Struct fields 16, prelit colours 16, texture coordinates 32, then (second, first, material, third).
        {"triangle material past the table", firstGeometry + 24 + 16 + 16 + 32 + 4, 0x00020007},
        {"triangle vertex past the vertices", firstGeometry + 24 + 16 + 16 + 32, 0x00000009},
        {"material count past the chunk", materialList + 24, 1000},
        {"material reference forward", materialList + 24 + 8, 5},
        {"atomic frame past the frames", atomic + 24, 99},
        {"atomic geometry past the list", atomic + 28, 99},
        {"skin bones without their matrices", skin + 12, 0x00020040},
        {"user data array count past the chunk", userData + 12, 1000000},
        {"user data format unknown", userData + 12 + 4 + 4 + 5, 9},
        {"hierarchy node count past the chunk", hanim + 12 + 8, 5000},
        {"hierarchy version unknown", hanim + 12, 0x200},
        // Struct fields 16, prelit 16, texture coordinates 32, triangles 16, sphere 16, flags 8.
        {"position not a number", firstGeometry + 24 + 104 + 4, 0x7FC00000},
        // Skin: head 4, used bones 2, bone indices 16, weights 64; the second matrix's pos.y.
        {"kept skin matrix value not a number", skin + 12 + 86 + 64 + 13 * 4, 0x7FC00000},
    };
    for (const auto& row : rows)
    {
        ASSERT_LT(row.at + 4, good.size()) << row.what;
        std::vector<std::uint8_t> bad = good;
        Poke32(bad, row.at, row.value);
        kit::Clump* c = kit::ReadDffMemory(bad.data(), bad.size());
        EXPECT_EQ(c, nullptr) << row.what;
        if (c) kit::ClumpDestroy(c);
        EXPECT_FALSE(kit::ModelLastError().empty()) << row.what;
        if (row.reason)
        {
            EXPECT_NE(kit::ModelLastError().find(row.reason), std::string::npos)
                << row.what << ": " << kit::ModelLastError();
        }
        EXPECT_EQ(kit::FrameCount(), frames_) << row.what;
    }
    // Cut at every length: never a clump, never a leak.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
    {
        kit::Clump* c = kit::ReadDffMemory(good.data(), cut);
        EXPECT_EQ(c, nullptr) << "cut at " << cut;
        if (c) kit::ClumpDestroy(c);
    }
    EXPECT_EQ(kit::FrameCount(), frames_);
    // The good bytes still read.
    kit::Clump* c = kit::ReadDffMemory(good.data(), good.size());
    ASSERT_NE(c, nullptr);
    kit::ClumpDestroy(c);
}

TEST_F(KitModel, RandomMutationsNeverCrashHangOrLeak)
{
    std::vector<std::vector<std::uint8_t>> seeds{TestBytes()};
    for (kit::Clump* c : {demodata::MakeDemoSoldier("us_skin_export"), demodata::MakeDemoTank()})
    {
        seeds.push_back(kit::ClumpToBytes(c));
        kit::ClumpDestroy(c);
    }
    kit::Animation* a = kit::AnimationCreate();
    a->duration = 1;
    for (int i = 0; i < 6; ++i)
    {
        kit::KeyFrame k;
        k.time = i < 2 ? 0.0f : (i < 4 ? 1.0f : 0.5f);
        k.previous = i < 2 ? -1 : i - 2;
        a->keys.push_back(k);
    }
    const std::vector<std::uint8_t> anim = kit::AnimationToBytes(*a);
    kit::AnimationDestroy(a);
    DebugLines quiet;  // mended normals are reported
    std::mt19937 rng(12345);
    const char* more = std::getenv("HB_FUZZ_ROUNDS");  // longer runs by hand
    const int rounds = more ? std::atoi(more) : 4000;
    for (int round = 0; round < rounds; ++round)
    {
        const bool animation = round % 5 == 4;
        std::vector<std::uint8_t> b = animation ? anim : seeds[round % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const std::size_t at = rng() % b.size();
            switch (rng() % 4)
            {
                case 0:
                    b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                    break;
                case 1:
                    b[at] = static_cast<std::uint8_t>(rng());
                    break;
                case 2:  // a 32-bit word: counts, lengths and indices
                    if (at + 4 <= b.size()) Poke32(b, at & ~std::size_t{3}, rng() % 3 ? rng() % 64 : rng());
                    break;
                default:
                    b.resize(at + 1);
                    break;
            }
        }
        if (animation)
        {
            kit::Animation* read = kit::AnimationReadMemory(b.data(), b.size());
            kit::AnimationDestroy(read);
        }
        else if (kit::Clump* c = kit::ReadDffMemory(b.data(), b.size()))
        {
            // Whatever reads is whole enough to write and walk.
            EXPECT_FALSE(kit::ClumpToBytes(c).empty());
            for (kit::Atomic* at : c->Atomics()) EXPECT_TRUE(kit::GeometryIsConsistent(at->geometry));
            kit::ClumpDestroy(c);
        }
    }
    EXPECT_EQ(kit::FrameCount(), frames_);
}

// ---- files from other tools ----

void PokeFloat(std::vector<std::uint8_t>& b, std::size_t at, float v)
{
    std::memcpy(&b[at], &v, 4);
}

// A quad with no triangles of its own, its triangles given by a bin-mesh
// extension of `meshes` (count, material, indices...) as lists or as a strip.
std::vector<std::uint8_t> BinMeshQuad(bool strip, const std::vector<std::vector<std::uint32_t>>& meshes)
{
    kit::Clump* c = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    c->SetFrame(root);
    kit::Atomic* a = kit::AtomicCreate();
    a->frame = root;
    kit::Geometry* g = Quad("", {255, 255, 255, 255}, 0);
    g->triangles.clear();
    kit::AtomicSetGeometry(a, g);
    kit::GeometryDestroy(g);
    kit::ClumpAddAtomic(c, a);
    std::vector<std::uint8_t> b = kit::ClumpToBytes(c);
    kit::ClumpDestroy(c);

    std::vector<std::uint32_t> body = {strip ? 1u : 0u, static_cast<std::uint32_t>(meshes.size()), 0};
    for (const auto& m : meshes) body.insert(body.end(), m.begin(), m.end());
    std::vector<std::uint8_t> chunk(12 + body.size() * 4);
    const std::uint32_t head[3] = {kit::kPluginBinMesh, static_cast<std::uint32_t>(body.size() * 4),
                                   kit::LibraryIdFromVersion(kit::kStreamVersion)};
    std::memcpy(chunk.data(), head, 12);
    std::memcpy(chunk.data() + 12, body.data(), body.size() * 4);

    // Into the (empty) geometry extension: it and every container around it grow.
    std::vector<ChunkAt> chunks;
    WalkChunks(b, 0, b.size(), chunks);
    auto end = [&b](std::size_t chunk)
    {
        std::uint32_t length = 0;
        std::memcpy(&length, &b[chunk + 4], 4);
        return chunk + 12 + length;
    };
    // The geometry's own extension is its last child (its materials have theirs too).
    const std::size_t geometry = Nth(chunks, kit::kChunkGeometry, 0);
    std::size_t at = std::string::npos;
    for (const ChunkAt& ch : chunks)
        if (ch.type == kit::kChunkExtension && ch.offset > geometry && end(ch.offset) == end(geometry))
            at = ch.offset + 12;
    EXPECT_EQ(at, end(geometry));  // an empty extension
    for (const ChunkAt& ch : chunks)
    {
        std::uint32_t length = 0;
        std::memcpy(&length, &b[ch.offset + 4], 4);
        if (ch.offset < at && at <= ch.offset + 12 + length)
            Poke32(b, ch.offset + 4, length + static_cast<std::uint32_t>(chunk.size()));
    }
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    return b;
}

TEST_F(KitModel, BinMeshListsAndStripsBecomeTriangles)
{
    struct Tri
    {
        int a, b, c, material;
    };
    const struct
    {
        const char* what;
        bool strip;
        std::vector<std::vector<std::uint32_t>> meshes;
        std::vector<Tri> triangles;  // empty: the file fails
    } rows[] = {
        {"two lists", false, {{3, 1, 0, 1, 2}, {3, 0, 0, 2, 3}}, {{0, 1, 2, 1}, {0, 2, 3, 0}}},
        // Every second triangle of a strip turns its first two corners round to keep its winding.
        {"strip", true, {{4, 0, 0, 1, 3, 2}}, {{0, 1, 3, 0}, {3, 1, 2, 0}}},
        {"strip with a joint", true, {{5, 1, 0, 1, 1, 3, 2}}, {{1, 3, 2, 1}}},
        {"index past the vertices", false, {{3, 0, 0, 1, 4}}, {}},
        {"index past 16 bits", false, {{3, 0, 0, 1, 0x10000}}, {}},
        {"material past 16 bits", false, {{3, 0x10000, 0, 1, 2}}, {}},
    };
    for (const auto& r : rows)
    {
        const std::vector<std::uint8_t> b = BinMeshQuad(r.strip, r.meshes);
        kit::Clump* c = kit::ReadDffMemory(b.data(), b.size());
        if (r.triangles.empty())
        {
            EXPECT_EQ(c, nullptr) << r.what;
            if (c) kit::ClumpDestroy(c);
            continue;
        }
        ASSERT_NE(c, nullptr) << r.what << ": " << kit::ModelLastError();
        const std::vector<kit::Triangle> got = c->Atomics()[0]->geometry->triangles;
        kit::ClumpDestroy(c);
        ASSERT_EQ(got.size(), r.triangles.size()) << r.what;
        for (std::size_t i = 0; i < got.size(); ++i)
        {
            const Tri& t = r.triangles[i];
            EXPECT_EQ(got[i].vertex[0], t.a) << r.what << " " << i;
            EXPECT_EQ(got[i].vertex[1], t.b) << r.what << " " << i;
            EXPECT_EQ(got[i].vertex[2], t.c) << r.what << " " << i;
            EXPECT_EQ(got[i].material, t.material) << r.what << " " << i;
        }
    }
}

TEST_F(KitModel, UnusedMatrixColumnAndBadNormalsFromOtherToolsRead)
{
    const std::vector<std::uint8_t> good = TestBytes();
    std::vector<ChunkAt> chunks;
    WalkChunks(good, 0, good.size(), chunks);
    const std::size_t skin = Nth(chunks, kit::kPluginSkin, 0);
    const std::size_t geometry = Nth(chunks, kit::kChunkGeometry, 0);
    ASSERT_NE(skin, std::string::npos);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // The fourth column of both inverse bind matrices (skin head 4, used bones 2,
    // bone indices 16, weights 64, then the matrices) holds what other tools left.
    std::vector<std::uint8_t> b = good;
    const std::size_t matrices = skin + 12 + 86;
    for (int m = 0; m < 2; ++m)
        for (int k : {3, 7, 11, 15}) PokeFloat(b, matrices + 64 * m + 4 * k, m ? inf : nan);
    kit::Clump* c = kit::ReadDffMemory(b.data(), b.size());
    ASSERT_NE(c, nullptr) << kit::ModelLastError();
    const kit::Skin& s = *c->Atomics()[1]->geometry->skin;
    EXPECT_FLOAT_EQ(s.inverseBind[1].pos.y, -1.25f);
    EXPECT_FLOAT_EQ(s.inverseBind[1].right.x, 1.0f);
    kit::ClumpDestroy(c);

    // Normals of the first quad (struct 16, prelit 16, texture coordinates 32,
    // triangles 16, sphere 16, flags 8, positions 48): vertex 2's is not a
    // number, vertex 3's is infinite in z. Both come from their faces (+z).
    b = good;
    const std::size_t normals = geometry + 24 + 152;
    PokeFloat(b, normals + 2 * 12, nan);
    PokeFloat(b, normals + 3 * 12 + 8, -inf);
    {
        DebugLines debug;
        c = kit::ReadDffMemory(b.data(), b.size());
        ASSERT_NE(c, nullptr) << kit::ModelLastError();
        ASSERT_EQ(debug.lines().size(), 1u);
        EXPECT_NE(debug.lines()[0].find("vertex 2 (and 1 more)"), std::string::npos) << debug.lines()[0];
        EXPECT_EQ(debug.lines()[0].back(), '\n');
    }
    const std::vector<kit::V3>& n = c->Atomics()[0]->geometry->morphTargets[0].normals;
    ExpectV3(n[2], {0, 0, 1}, "vertex 2 from its faces");
    ExpectV3(n[3], {0, 0, 1}, "vertex 3 from its faces");
    ExpectV3(n[1], {0, 0, 1}, "vertex 1 as stored");
    // Written again, it reads back without a word.
    const std::vector<std::uint8_t> again = kit::ClumpToBytes(c);
    kit::ClumpDestroy(c);
    {
        DebugLines debug;
        c = kit::ReadDffMemory(again.data(), again.size());
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(debug.lines().empty());
        kit::ClumpDestroy(c);
    }

    // A vertex that no face uses gets a zero normal.
    kit::Clump* lone = MakeTestClump();
    kit::Geometry* g = lone->Atomics()[0]->geometry;
    g->triangles.resize(1);  // vertex 3 is used by none
    g->morphTargets[0].normals[3] = {nan, 0, 0};
    b = kit::ClumpToBytes(lone);
    kit::ClumpDestroy(lone);
    {
        DebugLines debug;
        c = kit::ReadDffMemory(b.data(), b.size());
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(debug.lines().size(), 1u);
        EXPECT_NE(debug.lines()[0].find("vertex 3 is"), std::string::npos) << debug.lines()[0];
    }
    ExpectV3(c->Atomics()[0]->geometry->morphTargets[0].normals[3], {0, 0, 0}, "vertex without faces");
    kit::ClumpDestroy(c);
}

// The skin chunk of our test file rewritten as older tools wrote it: a version
// stamp before 3.7, a weight count of 0 and four bytes before each matrix.
std::vector<std::uint8_t> WithOldSkinLayout(const std::vector<std::uint8_t>& good)
{
    std::vector<ChunkAt> chunks;
    WalkChunks(good, 0, good.size(), chunks);
    const std::size_t skin = Nth(chunks, kit::kPluginSkin, 0);
    std::uint32_t oldLength = 0;
    std::memcpy(&oldLength, &good[skin + 4], 4);
    const std::uint8_t* body = &good[skin + 12];
    const std::size_t head = 4 + 2 + 16 + 64;  // two used bones, four vertices
    std::vector<std::uint8_t> chunk(12);
    chunk.insert(chunk.end(), body, body + head);
    chunk[12 + 2] = 0;
    for (int m = 0; m < 2; ++m)
    {
        const std::uint8_t pad[4] = {0xAD, 0xDE, 0xAD, 0xDE};
        chunk.insert(chunk.end(), pad, pad + 4);
        chunk.insert(chunk.end(), body + head + 64 * m, body + head + 64 * (m + 1));
    }
    const std::uint32_t newLength = static_cast<std::uint32_t>(chunk.size() - 12);
    const std::uint32_t header[3] = {kit::kPluginSkin, newLength, kit::LibraryIdFromVersion(0x34003)};
    std::memcpy(chunk.data(), header, 12);
    std::vector<std::uint8_t> out(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(skin));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), good.begin() + static_cast<std::ptrdiff_t>(skin + 12 + oldLength), good.end());
    // Every chunk around the skin grows or shrinks with it.
    for (const ChunkAt& c : chunks)
    {
        std::uint32_t length = 0;
        std::memcpy(&length, &good[c.offset + 4], 4);
        if (c.offset < skin && c.offset + 12 + length > skin)
            Poke32(out, c.offset + 4, length + newLength - oldLength);
    }
    return out;
}

TEST_F(KitModel, OldSkinLayoutReadsAndItsRewriteReadsBack)
{
    const std::vector<std::uint8_t> old = WithOldSkinLayout(TestBytes());
    kit::Clump* c = kit::ReadDffMemory(old.data(), old.size());
    ASSERT_NE(c, nullptr) << kit::ModelLastError();
    const kit::Skin& s = *c->Atomics()[1]->geometry->skin;
    EXPECT_EQ(s.maxWeights, 2);  // vertex 3 has two weights
    EXPECT_FLOAT_EQ(s.inverseBind[0].pos.y, -1.0f);
    EXPECT_FLOAT_EQ(s.inverseBind[1].pos.x, -0.5f);
    const std::vector<std::uint8_t> again = kit::ClumpToBytes(c);
    kit::ClumpDestroy(c);
    std::vector<ChunkAt> chunks;
    WalkChunks(again, 0, again.size(), chunks);
    EXPECT_EQ(again[Nth(chunks, kit::kPluginSkin, 0) + 12 + 2], 2) << "weight count written";
    kit::Clump* copy = kit::ReadDffMemory(again.data(), again.size());
    ASSERT_NE(copy, nullptr) << kit::ModelLastError();
    const kit::Skin& t = *copy->Atomics()[1]->geometry->skin;
    EXPECT_EQ(t.maxWeights, 2);
    EXPECT_FLOAT_EQ(t.inverseBind[1].pos.y, -1.25f);
    EXPECT_FLOAT_EQ(t.weights[3][1], 0.25f);
    EXPECT_EQ(kit::ClumpToBytes(copy), again);
    kit::ClumpDestroy(copy);

    // Whatever count the skin holds in memory, the written one follows the weights.
    kit::Clump* made = MakeTestClump();
    made->Atomics()[1]->geometry->skin->maxWeights = 0;
    const std::vector<std::uint8_t> bytes = kit::ClumpToBytes(made);
    kit::ClumpDestroy(made);
    copy = kit::ReadDffMemory(bytes.data(), bytes.size());
    ASSERT_NE(copy, nullptr) << kit::ModelLastError();
    EXPECT_EQ(copy->Atomics()[1]->geometry->skin->maxWeights, 2);
    EXPECT_FLOAT_EQ(copy->Atomics()[1]->geometry->skin->inverseBind[1].pos.y, -1.25f);
    kit::ClumpDestroy(copy);
}

// ---- real files ----

std::vector<std::uint8_t> Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(KitModel, RealFilesRead)
{
    const std::filesystem::path dir = hbtest::RealDataDir();
    if (dir.empty() || !std::filesystem::exists(dir / "rw")) GTEST_SKIP() << "real data folder not found";
    const struct
    {
        const char* name;
        const char* sha;
        std::size_t atomics;
        std::size_t frames;
    } files[] = {
        {"camera-clump.dff", "0751cedf6333157f2762a014aced4f3f4af355c6af5c4659956ed9d628dbb293", 11, 11},
        {"checker.dff", "058a128eb7bed1215136beca29b55b90b7c030e6fc71cd11cdaa5be4db421e7a", 1, 0},
        {"subrast-clump.dff", "921f4b8c532c435da9bd83b5d7112e9029e4b40058382b37e05b4325924fb8d7", 0, 0},
        {"teapot.dff", "da479dafb16b0b8d33c1a2cbbf215bbe0e3a18edc02dc51fd13cbb7c69901bb0", 1, 0},
    };
    int read = 0;
    for (const auto& f : files)
    {
        const std::filesystem::path p = dir / "rw" / f.name;
        if (!std::filesystem::exists(p))
        {
            std::printf("skipping %s: not in the real data folder\n", f.name);
            continue;
        }
        const std::vector<std::uint8_t> bytes = Slurp(p);
        ASSERT_EQ(kittest::Sha256Hex(bytes), f.sha) << f.name << " is not the expected file";
        kit::Clump* c = kit::ReadDffMemory(bytes.data(), bytes.size());
        ASSERT_NE(c, nullptr) << f.name << ": " << kit::ModelLastError();
        ++read;
        if (f.atomics)
        {
            EXPECT_EQ(c->Atomics().size(), f.atomics) << f.name;
        }
        if (f.frames)
        {
            EXPECT_EQ(AllFrames(c).size(), f.frames) << f.name;
        }
        EXPECT_FALSE(c->Atomics().empty()) << f.name;
        std::size_t triangles = 0;
        for (kit::Atomic* a : c->Atomics())
        {
            ASSERT_NE(a->geometry, nullptr);
            EXPECT_TRUE(kit::GeometryIsConsistent(a->geometry)) << f.name;
            triangles += a->geometry->triangles.size();
            EXPECT_GT(kit::AtomicGetBoundingSphere(a).radius, 0.0f) << f.name;
        }
        EXPECT_GT(triangles, 0u) << f.name;
        // Our writer takes what was read; the copy reads back the same.
        const std::vector<std::uint8_t> again = kit::ClumpToBytes(c);
        kit::Clump* copy = kit::ReadDffMemory(again.data(), again.size());
        ASSERT_NE(copy, nullptr) << f.name;
        EXPECT_EQ(copy->Atomics().size(), c->Atomics().size());
        EXPECT_EQ(kit::ClumpToBytes(copy), again);
        kit::ClumpDestroy(copy);
        kit::ClumpDestroy(c);
    }
    if (read == 0) GTEST_SKIP() << "no real model files present";
    // The checker is two coloured materials, both used by its triangles.
    const std::vector<std::uint8_t> bytes = Slurp(dir / "rw" / "checker.dff");
    if (!bytes.empty())
    {
        kit::Clump* c = kit::ReadDffMemory(bytes.data(), bytes.size());
        ASSERT_NE(c, nullptr);
        const kit::Geometry* g = c->Atomics()[0]->geometry;
        ASSERT_EQ(g->materials.size(), 2u);
        const kit::RGBA a = g->materials[0]->color, b = g->materials[1]->color;
        EXPECT_TRUE(a.r != b.r || a.g != b.g || a.b != b.b);
        int used[2] = {0, 0};
        for (const kit::Triangle& t : g->triangles) ++used[t.material];
        EXPECT_GT(used[0], 0);
        EXPECT_GT(used[1], 0);
        kit::ClumpDestroy(c);
    }
}

// ---- animation ----

// root (at x = 10) -> bone0 -> bone1 (one up); a vertex on each bone at x + 1.
struct TwoBones
{
    kit::Clump* clump = nullptr;
    kit::Hierarchy* h = nullptr;
    kit::Animation* anim = nullptr;

    TwoBones()
    {
        clump = kit::ClumpCreate();
        kit::Frame* root = kit::FrameCreate();
        kit::Frame* b0 = kit::FrameCreate();
        kit::Frame* b1 = kit::FrameCreate();
        kit::FrameAddChild(root, b0);
        kit::FrameAddChild(b0, b1);
        kit::FrameTranslate(root, {10, 0, 0}, kit::Combine::Replace);
        kit::FrameTranslate(b1, {0, 1, 0}, kit::Combine::Replace);
        clump->SetFrame(root);
        kit::FrameSetHAnimId(b0, 1);
        kit::FrameSetHAnimId(b1, 2);
        kit::FrameSetHierarchy(b0,
                               kit::HierarchyCreate({{1, 0, 0, nullptr}, {2, 1, kit::kNodePop, nullptr}}, 0));
        kit::Geometry* g = kit::GeometryCreate(2);
        g->morphTargets[0].positions = {{1, 0, 0}, {1, 1, 0}};
        auto skin = std::make_unique<kit::Skin>();
        skin->boneCount = 2;
        skin->boneIndices = {{0, 0, 0, 0}, {1, 0, 0, 0}};
        skin->weights = {{1, 0, 0, 0}, {1, 0, 0, 0}};
        skin->inverseBind = {kit::Matrix{}, kit::MatrixTranslation({0, -1, 0})};
        g->skin = std::move(skin);
        kit::Atomic* a = kit::AtomicCreate();
        a->frame = root;
        kit::AtomicSetGeometry(a, g);
        kit::GeometryDestroy(g);
        kit::ClumpAddAtomic(clump, a);
        // Bone 0 turns 90 degrees about Y in 1 s; bone 1 90 degrees about Z, with a key at 0.5 s.
        anim = kit::AnimationCreate();
        anim->duration = 1;
        auto key = [](float t, kit::V3 axis, float deg, kit::V3 pos, int prev)
        {
            kit::KeyFrame k;
            k.time = t;
            k.rotation = kit::QuatFromAxisAngle(axis, deg);
            k.translation = pos;
            k.previous = prev;
            return k;
        };
        anim->keys = {key(0, {0, 1, 0}, 0, {0, 0, 0}, -1), key(0, {0, 0, 1}, 0, {0, 1, 0}, -1),
                      key(1, {0, 1, 0}, 90, {0, 0, 0}, 0), key(0.5f, {0, 0, 1}, 45, {0, 1, 0}, 1),
                      key(1, {0, 0, 1}, 90, {0, 1, 0}, 3)};
        // Through the file format, so that the reader's links are what is tested.
        const std::vector<std::uint8_t> bytes = kit::AnimationToBytes(*anim);
        kit::AnimationDestroy(anim);
        anim = kit::AnimationReadMemory(bytes.data(), bytes.size());
        h = kit::ClumpFindHierarchy(clump);
        kit::HierarchyAttach(h);
        kit::AtomicSetHierarchy(clump->Atomics()[0], h);
        kit::HierarchySetFlags(h, kit::kHierarchyUpdateModelling | kit::kHierarchyUpdateLTMs);
    }
    ~TwoBones()
    {
        kit::HierarchySetCurrentAnim(h, nullptr);
        kit::AnimationDestroy(anim);
        kit::ClumpDestroy(clump);
    }
    std::vector<kit::V3> Skinned()
    {
        std::vector<kit::V3> p;
        kit::SkinVertices(clump->Atomics()[0], clump->Atomics()[0]->geometry, p, nullptr);
        return p;
    }
};

void ExpectV3(kit::V3 a, kit::V3 b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_F(KitModel, AnAnimationNeedsTwoKeysForEveryNode)
{
    std::vector<kit::HierarchyNode> nodes(2);
    nodes[0] = {7, 0, 0, nullptr};
    nodes[1] = {9, 1, kit::kNodePop, nullptr};
    kit::Hierarchy* h = kit::HierarchyCreate(nodes, 0);
    kit::Animation* a = kit::AnimationCreate();
    a->duration = 1;
    a->keys.resize(3);  // both nodes at 0 s, node 0 again at 1 s: node 1 has one key
    a->keys[2].time = 1;
    a->keys[2].previous = 0;
    EXPECT_FALSE(kit::HierarchySetCurrentAnim(h, a));
    EXPECT_EQ(kit::HierarchyGetCurrentAnim(h), nullptr);
    a->keys.push_back(a->keys[2]);
    a->keys[3].previous = 1;
    EXPECT_TRUE(kit::HierarchySetCurrentAnim(h, a));
    kit::HierarchySetCurrentAnim(h, nullptr);
    kit::AnimationDestroy(a);
    kit::HierarchyDestroy(h);
}

TEST_F(KitModel, StreamLimitsNestAndVersionStampsAreTheLibraryIds)
{
    // 3.6.0.3 with build 0xFFFF is stamped 0x1803FFFF; versions before 3.1 keep version >> 8.
    EXPECT_EQ(kit::LibraryIdFromVersion(kit::kStreamVersion), 0x1803FFFFu);
    EXPECT_EQ(kit::VersionFromLibraryId(0x1803FFFFu), kit::kStreamVersion);
    EXPECT_EQ(kit::LibraryIdFromVersion(0x30400), 0x304u);
    EXPECT_EQ(kit::VersionFromLibraryId(0x304u), 0x30400u);
    const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    kit::Stream* s = kit::StreamOpenMemory(bytes, sizeof bytes);
    ASSERT_TRUE(kit::StreamPushLimit(s, 8));
    EXPECT_FALSE(kit::StreamPushLimit(s, 9));  // past the enclosing limit
    ASSERT_TRUE(kit::StreamPushLimit(s, 4));
    std::uint8_t got[8];
    EXPECT_FALSE(kit::StreamRead(s, got, 5));
    EXPECT_TRUE(kit::StreamRead(s, got, 2));
    kit::StreamPopLimit(s);  // to the inner end, then reads up to the outer one
    EXPECT_EQ(kit::StreamPosition(s), 4u);
    EXPECT_EQ(kit::StreamRemaining(s), 4u);
    kit::StreamPopLimit(s);
    EXPECT_EQ(kit::StreamPosition(s), 8u);
    EXPECT_EQ(kit::StreamRemaining(s), 8u);
    kit::StreamClose(s);
}

// Taking an animation again reuses the key layout made the first time, and poses exactly as
// that did; a key list grown since is laid out afresh.
TEST_F(KitModel, AnAnimationTakenAgainPosesAsTheFirstTime)
{
    TwoBones m;
    ASSERT_NE(m.anim, nullptr);
    auto poseAtHalf = [&]
    {
        EXPECT_TRUE(kit::HierarchySetCurrentAnim(m.h, m.anim));
        kit::HierarchyAddAnimTime(m.h, 0.5f);
        kit::HierarchyUpdateMatrices(m.h);
        return std::vector<kit::Matrix>(m.h->matrices);
    };
    const std::vector<kit::Matrix> first = poseAtHalf();
    const std::vector<kit::KeyFrame> laidOut = m.h->nodeKeys;
    kit::HierarchySetCurrentAnim(m.h, nullptr);
    const std::vector<kit::Matrix> again = poseAtHalf();
    ASSERT_EQ(again.size(), first.size());
    EXPECT_EQ(std::memcmp(again.data(), first.data(), first.size() * sizeof(kit::Matrix)), 0);
    EXPECT_EQ(m.h->nodeKeys.size(), laidOut.size());
    // Node 1 gets a last key at 2 s (its 1 s key before it).
    kit::KeyFrame late = m.anim->keys.back();
    late.time = 2;
    late.previous = static_cast<std::int32_t>(m.anim->keys.size() - 1);
    m.anim->keys.push_back(late);
    m.anim->keys.shrink_to_fit();
    m.anim->duration = 2;
    ASSERT_TRUE(kit::HierarchySetCurrentAnim(m.h, m.anim));
    EXPECT_EQ(m.h->nodeKeys.size(), laidOut.size() + 1);
    EXPECT_FLOAT_EQ(m.h->nodeKeys.back().time, 2.0f);
}

TEST_F(KitModel, SkinnedModelPosedByAnimation)
{
    TwoBones m;
    ASSERT_NE(m.anim, nullptr);
    ASSERT_TRUE(kit::HierarchySetCurrentAnim(m.h, m.anim));
    const float r = std::sqrt(0.5f);
    // t = 0: the bind pose, moved by the root.
    kit::HierarchyUpdateMatrices(m.h);
    ExpectV3(kit::HierarchyGetMatrix(m.h, 1)->pos, {10, 1, 0}, "bone 1 at 0 s");
    std::vector<kit::V3> p = m.Skinned();
    ExpectV3(p[0], {11, 0, 0}, "vertex 0 at 0 s");
    ExpectV3(p[1], {11, 1, 0}, "vertex 1 at 0 s");
    // t = 0.5: bone 0 at 45 degrees about Y, bone 1 at 45 about Z on top.
    kit::HierarchyAddAnimTime(m.h, 0.5f);
    kit::HierarchyUpdateMatrices(m.h);
    const kit::Matrix& b0 = *kit::HierarchyGetMatrix(m.h, 0);
    ExpectV3(b0.right, {r, 0, -r}, "bone 0 right at 0.5 s");
    ExpectV3(b0.pos, {10, 0, 0}, "bone 0 position at 0.5 s");
    p = m.Skinned();
    ExpectV3(p[0], {10 + r, 0, -r}, "vertex 0 at 0.5 s");
    ExpectV3(p[1], {10 + r * r, 1 + r, -r * r}, "vertex 1 at 0.5 s");
    // t = 1: 90 degrees each.
    kit::HierarchyAddAnimTime(m.h, 0.5f);
    kit::HierarchyUpdateMatrices(m.h);
    p = m.Skinned();
    ExpectV3(p[0], {10, 0, -1}, "vertex 0 at 1 s");
    ExpectV3(p[1], {10, 2, 0}, "vertex 1 at 1 s");
    // Looping: 1.25 s past the end wraps to 0.25; stepping back wraps from the end.
    kit::HierarchyAddAnimTime(m.h, 0.25f);
    EXPECT_NEAR(kit::HierarchyGetAnimTime(m.h), 0.25f, 1e-6f);
    kit::HierarchySubAnimTime(m.h, 0.5f);
    EXPECT_NEAR(kit::HierarchyGetAnimTime(m.h), 0.75f, 1e-6f);
    kit::HierarchySubAnimTime(m.h, 0.0f);
    EXPECT_NEAR(kit::HierarchyGetAnimTime(m.h), 0.75f, 1e-6f);
    // A bone scaled to nothing takes its vertices to one point: they vanish.
    kit::HierarchyUpdateMatrices(m.h);
    kit::Matrix* bone1 = kit::HierarchyGetMatrix(m.h, 1);
    const kit::V3 where = bone1->pos;
    kit::MatrixMultiply(*bone1, kit::MatrixScale({0, 0, 0}), *bone1);
    p = m.Skinned();
    ExpectV3(p[1], where, "vanished vertex");
    EXPECT_GT(kit::Length(kit::Sub(p[0], where)), 0.5f);
    EXPECT_EQ(kit::HierarchyGetMatrix(m.h, 2), nullptr);
}

TEST_F(KitModel, RigidUpdateRewritesFramesSoARotationAppliesOnTop)
{
    TwoBones m;
    ASSERT_TRUE(kit::HierarchySetCurrentAnim(m.h, m.anim));
    kit::Frame* b1 = m.h->nodes[1].frame;
    kit::HierarchyAddAnimTime(m.h, 0.5f);
    kit::HierarchyUpdateMatrices(m.h);
    const kit::Matrix posed = *kit::FrameGetMatrix(b1);
    EXPECT_NEAR(posed.right.y, std::sqrt(0.5f), 1e-5f);  // 45 degrees about Z
    // The game turns the frame by its whole stored angle after each update.
    for (int i = 0; i < 3; ++i)
    {
        kit::HierarchyUpdateMatrices(m.h);
        kit::FrameRotate(b1, {0, 0, 1}, 45, kit::Combine::PreConcat);
        EXPECT_NEAR(kit::FrameGetMatrix(b1)->right.y, 1.0f, 1e-5f) << "the angle does not pile up";
    }
    // Without an animation the matrices follow the frames.
    ASSERT_TRUE(kit::HierarchySetCurrentAnim(m.h, nullptr));
    kit::HierarchyUpdateMatrices(m.h);
    ExpectV3(kit::HierarchyGetMatrix(m.h, 1)->pos, kit::FrameGetLTM(b1).pos, "static pose");
}

TEST_F(KitModel, AnimationFilesRoundTripAndBadOnesFail)
{
    TwoBones m;
    ASSERT_NE(m.anim, nullptr);
    EXPECT_FLOAT_EQ(m.anim->duration, 1.0f);
    ASSERT_EQ(m.anim->keys.size(), 5u);
    EXPECT_EQ(m.anim->keys[4].previous, 3);
    EXPECT_EQ(m.anim->keys[1].previous, -1);
    const std::vector<std::uint8_t> good = kit::AnimationToBytes(*m.anim);
    // Header: type 27, 20 + 5 x 36 bytes, then version 0x100, key type 1, 5 keys, flags, duration.
    std::uint32_t head[8];
    std::memcpy(head, good.data(), sizeof head);
    EXPECT_EQ(head[0], 27u);
    EXPECT_EQ(head[1], 200u);
    EXPECT_EQ(head[3], 0x100u);
    EXPECT_EQ(head[5], 5u);
    EXPECT_EQ(good.size(), 212u);
    const struct
    {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } rows[] = {
        {"key count past the chunk", 20, 6},
        {"key count negative", 20, 0xFFFFFFFF},
        {"unknown version", 12, 0x101},
        {"duration not a number", 28, 0x7FC00000},
        {"previous key not before", 32 + 36 * 4 + 32, 4 * 36},
        {"previous key not a key offset", 32 + 36 * 4 + 32, 37},
        {"time past the duration", 32 + 36 * 2, 0x40000000},
        {"chunk longer than the file", 4, 1000},
    };
    for (const auto& row : rows)
    {
        std::vector<std::uint8_t> bad = good;
        Poke32(bad, row.at, row.value);
        kit::Animation* a = kit::AnimationReadMemory(bad.data(), bad.size());
        EXPECT_EQ(a, nullptr) << row.what;
        kit::AnimationDestroy(a);
    }
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(kit::AnimationReadMemory(good.data(), cut), nullptr) << cut;
    // Many nodes: every key comes back as written.
    kit::Animation* walk = demodata::MakeDemoSoldierAnimation(demodata::SoldierMove::Walk, 1.0f);
    const std::vector<std::uint8_t> walkBytes = kit::AnimationToBytes(*walk);
    kit::Animation* back = kit::AnimationReadMemory(walkBytes.data(), walkBytes.size());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->keys.size(), walk->keys.size());
    for (std::size_t i = 0; i < walk->keys.size(); ++i)
    {
        const kit::KeyFrame &x = walk->keys[i], &y = back->keys[i];
        EXPECT_EQ(x.time, y.time);
        EXPECT_EQ(x.previous, y.previous);
        EXPECT_EQ(std::memcmp(&x.rotation, &y.rotation, sizeof x.rotation), 0) << i;
        EXPECT_EQ(std::memcmp(&x.translation, &y.translation, sizeof x.translation), 0) << i;
    }
    EXPECT_EQ(kit::AnimationToBytes(*back), walkBytes);
    kit::AnimationDestroy(walk);
    kit::AnimationDestroy(back);
    // An animation whose keys do not fit the hierarchy is refused when set.
    kit::Animation* small = kit::AnimationCreate();
    small->keys.resize(3);
    EXPECT_FALSE(kit::HierarchySetCurrentAnim(m.h, small));
    EXPECT_EQ(kit::HierarchyGetCurrentAnim(m.h), nullptr);
    kit::AnimationDestroy(small);
}

TEST_F(KitModel, AnimationReadersGiveTheirReason)
{
    TwoBones m;
    ASSERT_NE(m.anim, nullptr);
    const std::vector<std::uint8_t> good = kit::AnimationToBytes(*m.anim);
    const struct
    {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* reason;
    } rows[] = {
        {"compressed keys", 16, 2, "compressed animations are not supported"},
        {"unknown key type", 16, 3, "unknown key frame type"},
        {"unknown version", 12, 0x101, "unknown animation version"},
        {"key count past the chunk", 20, 6, "key count larger than the chunk"},
        {"no animation chunk", 0, 16, "no animation chunk"},
    };
    for (const auto& row : rows)
    {
        std::vector<std::uint8_t> bad = good;
        Poke32(bad, row.at, row.value);
        kit::Animation* a = kit::AnimationReadMemory(bad.data(), bad.size());
        EXPECT_EQ(a, nullptr) << row.what;
        kit::AnimationDestroy(a);
        EXPECT_NE(kit::AnimationLastError().find(row.reason), std::string::npos)
            << row.what << ": " << kit::AnimationLastError();
    }
    hbtest::TempWorkDir dir;
    std::vector<std::uint8_t> compressed = good;
    Poke32(compressed, 16, 2);
    dir.Write("Anims/walk.anm", std::string(compressed.begin(), compressed.end()));
    EXPECT_EQ(kit::AnimationReadFile("anims\\WALK.anm"), nullptr);
    EXPECT_EQ(kit::AnimationLastError(), "compressed animations are not supported");
    EXPECT_EQ(kit::AnimationReadFile("anims\\missing.anm"), nullptr);
    EXPECT_EQ(kit::AnimationLastError(), "cannot read anims\\missing.anm");
    dir.Write("Anims/run.anm", std::string(good.begin(), good.end()));
    kit::Animation* a = kit::AnimationReadFile("anims\\run.anm");
    ASSERT_NE(a, nullptr) << kit::AnimationLastError();
    kit::AnimationDestroy(a);
}

TEST_F(KitModel, FirstKeysReadWhateverTheirPreviousLinkHolds)
{
    TwoBones m;
    ASSERT_NE(m.anim, nullptr);
    const std::vector<std::uint8_t> good = kit::AnimationToBytes(*m.anim);
    // The pose at 0.25 s and 0.75 s with the links as written.
    auto pose = [&](kit::Animation* a)
    {
        std::vector<kit::Matrix> out;
        EXPECT_TRUE(kit::HierarchySetCurrentAnim(m.h, a));
        for (float t : {0.25f, 0.5f})
        {
            kit::HierarchyAddAnimTime(m.h, t);
            kit::HierarchyUpdateMatrices(m.h);
            out.insert(out.end(), m.h->matrices.begin(), m.h->matrices.end());
        }
        kit::HierarchySetCurrentAnim(m.h, nullptr);
        return out;
    };
    const std::vector<kit::Matrix> expected = pose(m.anim);
    // Keys start at 32 and take 36 bytes; the link is their last field. Keys 0
    // and 1 are the two nodes' first keys.
    const std::uint32_t garbage[][2] = {
        {0, 0}, {36, 72}, {0x12345678, 17}, {0x7FFFFFFF, 36 * 4}, {0xCDCDCDCD, 0}};
    for (const auto& g : garbage)
    {
        std::vector<std::uint8_t> b = good;
        Poke32(b, 32 + 32, g[0]);
        Poke32(b, 32 + 36 + 32, g[1]);
        kit::Animation* a = kit::AnimationReadMemory(b.data(), b.size());
        ASSERT_NE(a, nullptr) << g[0] << ", " << g[1] << ": " << kit::AnimationLastError();
        EXPECT_EQ(a->keys[0].previous, -1);
        EXPECT_EQ(a->keys[3].previous, 1);
        const std::vector<kit::Matrix> got = pose(a);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
        {
            ExpectV3(got[i].right, expected[i].right, "right");
            ExpectV3(got[i].pos, expected[i].pos, "pos");
        }
        kit::AnimationDestroy(a);
    }
    // A later key's link still has to point at an earlier key.
    std::vector<std::uint8_t> b = good;
    Poke32(b, 32 + 36 * 3 + 32, 0x12345678);
    EXPECT_EQ(kit::AnimationReadMemory(b.data(), b.size()), nullptr);
}

// ---- level of detail and geometry transform ----

TEST_F(KitModel, LevelOfDetailBySelectedDistance)
{
    kit::Atomic* a = kit::AtomicCreate();
    kit::Geometry* base = kit::GeometryCreate(3);
    kit::AtomicSetGeometry(a, base);
    EXPECT_EQ(kit::AtomicGeometryAt(a, 1000), base);  // no range: always the base
    kit::AtomicSetLODRange(a, 110);
    kit::Geometry* variants[4];
    const int levels[4] = {2, 4, 6, 9};
    for (int i = 0; i < 4; ++i)
    {
        variants[i] = kit::GeometryCreate(3);
        ASSERT_TRUE(kit::AtomicSetLODGeometry(a, levels[i], variants[i]));
        kit::GeometryDestroy(variants[i]);
    }
    EXPECT_FALSE(kit::AtomicSetLODGeometry(a, 10, base));
    const struct
    {
        float d;
        int level;
        kit::Geometry* g;
    } rows[] = {{0, 0, base},         {10.9f, 0, base},       {11, 1, base},        {22, 2, variants[0]},
                {40, 3, variants[0]}, {50, 4, variants[1]},   {70, 6, variants[2]}, {98.9f, 8, variants[2]},
                {99, 9, variants[3]}, {45678, 9, variants[3]}};
    for (const auto& r : rows)
    {
        EXPECT_EQ(kit::AtomicLODLevel(a, r.d), r.level) << r.d;
        EXPECT_EQ(kit::AtomicGeometryAt(a, r.d), r.g) << r.d;
    }
    kit::GeometryDestroy(base);
    EXPECT_EQ(base->refs, 1);  // still held by the atomic
    kit::AtomicDestroy(a);
}

TEST_F(KitModel, GeometryTransformScalesTheBoundingSphere)
{
    kit::Geometry* g = kit::GeometryCreate(2);
    g->morphTargets[0].positions = {{-4, 0, 0}, {4, 0, 0}};
    g->morphTargets[0].normals = {{0, 2, 0}, {0, 0, 3}};
    kit::GeometryComputeBounds(g);
    EXPECT_FLOAT_EQ(g->morphTargets[0].bound.radius, 4.0f);
    // Scaling to size 2: factor = 2 / (2 x 4).
    kit::GeometryTransform(g, kit::MatrixScale({0.25f, 0.25f, 0.25f}));
    EXPECT_FLOAT_EQ(g->morphTargets[0].bound.radius, 1.0f);
    EXPECT_FLOAT_EQ(g->morphTargets[0].normals[1].z, 1.0f);
    kit::Atomic* a = kit::AtomicCreate();
    a->frame = kit::FrameCreate();
    kit::FrameTranslate(a->frame, {5, 0, 0}, kit::Combine::Replace);
    kit::FrameScale(a->frame, {2, 2, 2}, kit::Combine::PostConcat);
    kit::AtomicSetGeometry(a, g);
    kit::GeometryDestroy(g);
    const kit::Sphere s = kit::AtomicGetWorldBoundingSphere(a);
    EXPECT_FLOAT_EQ(s.center.x, 10.0f);
    EXPECT_FLOAT_EQ(s.radius, 2.0f);
    kit::FrameDestroy(a->frame);
    kit::AtomicDestroy(a);
}

}  // namespace
