// Model and animation file names, the skin and face patch, weapon bones and key frames.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "demodata/demo_models.h"
#include "platform/sys/diag.h"
#include "sim/unit_model_files.h"
#include "support/test_env.h"

TEST(UnitModelFiles, Paths)
{
    // The number picks the folder and is padded to three digits, so 7 becomes 007 while 4012 stays
    // as it is. Numbers outside the known ranges, such as 6500, -1 or 12000 for a vehicle, give
    // the common 22001.anm.
    const struct
    {
        int number;
        bool vehicle;
        const char* path;
    } anims[] = {
        {7, false, "models\\rifle\\007.anm"},       {42, false, "models\\rifle\\042.anm"},
        {512, false, "models\\sub\\512.anm"},       {4012, false, "models\\bazooka\\4012.anm"},
        {6499, false, "models\\heavy42\\6499.anm"}, {6500, false, "models\\22001.anm"},
        {-1, false, "models\\22001.anm"},           {12000, true, "models\\22001.anm"},
        {12, true, "models\\vehicle\\012.anm"},     {8010, true, "models\\vehicle\\8010.anm"},
    };
    for (const auto& a : anims) EXPECT_EQ(animation_file_path(a.number, a.vehicle), a.path) << a.number;
    EXPECT_EQ(model_file_path(9000), "models\\vehicle\\9000.dff");
    EXPECT_EQ(model_file_path(7999), "models\\vehicle\\7999.dff");
    EXPECT_EQ(model_file_path(12000), "models\\unit_dff\\12000.dff");
    EXPECT_EQ(model_file_path(1001), "models\\unit_dff\\1001.dff");
    EXPECT_EQ(model_lod_path(1001, 2), "models\\unit_dff\\1001n.dff");
    EXPECT_EQ(model_lod_path(1001, 5), "models\\unit_dff\\1001p.dff");
    EXPECT_EQ(model_lod_path(1001, 8), "models\\unit_dff\\1001r.dff");
    EXPECT_EQ(model_lod_path(1001, 9), "models\\unit_dff\\1001u.dff");
    // A level without a letter of its own gives an empty path, not the base model's.
    EXPECT_EQ(model_lod_path(1001, 1), "");
}

namespace
{
std::vector<std::uint8_t> Image(std::initializer_list<const char*> names, std::size_t pad = 4)
{
    // Two leading bytes keep the names off aligned offsets: with the default padding the first
    // name starts at 2 and the next at 19.
    std::vector<std::uint8_t> v = {0xAA, 0xBB};
    for (const char* n : names)
    {
        const std::size_t len = std::strlen(n) + 1;
        // Rounds the name and its terminator up to a multiple of pad. A 14-letter name needs 15
        // bytes and gets 16, which leaves room for one more character.
        const std::size_t room = (len + pad - 1) / pad * pad;
        const std::size_t at = v.size();
        v.resize(at + room, 0);
        std::memcpy(v.data() + at, n, len);
        v.push_back(0xCC);  // a field after the name
    }
    return v;
}
}  // namespace

TEST(UnitModelFiles, SkinAndFacePatchStayInsideTheirNames)
{
    std::vector<std::uint8_t> img = Image({"us_skin_export", "Hb_face_export"});
    const std::vector<std::uint8_t> before = img;
    // The return value counts the names written. The final t gives way to the number, so face 12
    // makes a name of 15 characters that fills its 16 bytes exactly.
    EXPECT_EQ(patch_model_image(img, 0, 3, 12), 2);
    const std::vector<std::uint8_t> want = Image({"us_skin_expor3", "Hb_face_expor12"});
    EXPECT_EQ(img, want);
    // The other side's name is left alone; a face number too long for the padding is not written.
    std::vector<std::uint8_t> ge = before;
    // Face 123 would need 17 bytes with its terminator, one more than the room, so the name stays
    // whole and is not cut short.
    EXPECT_EQ(patch_model_image(ge, 1, 2, 123), 0);
    EXPECT_EQ(ge, before);
    // A name without padding room: "Hb_face_expor12" (16 bytes) does not fit 15.
    std::vector<std::uint8_t> tight = {'H', 'b', '_', 'f', 'a', 'c', 'e', '_',
                                       'e', 'x', 'p', 'o', 'r', 't', 0,   0xCC};
    EXPECT_EQ(patch_model_image(tight, 0, 1, 12), 0);
    // The byte right behind the terminator must survive, which shows that the refused patch wrote
    // nothing past the name.
    EXPECT_EQ(tight.back(), 0xCC);
    EXPECT_EQ(patch_model_image(tight, 0, 1, 7), 1);
    EXPECT_EQ(tight[13], '7');
    // At most 11 of a name are patched.
    std::vector<std::uint8_t> many;
    for (int i = 0; i < 14; ++i)
    {
        const std::vector<std::uint8_t> one = Image({"us_skin_export"});
        many.insert(many.end(), one.begin(), one.end());
    }
    EXPECT_EQ(patch_model_image(many, 0, 5, 0), 11);
}

// With VELKLOAD the first character of (skin word mod 1000) in decimal; without
// it the skin counter, mod 4 below model 10000 and mod 6 from there.
TEST(UnitModelFiles, SkinDigitFromTheGroupsSkinWordOrTheCounter)
{
    // With the flag set, 1234 leaves 234 and gives 2, while 56 gives 5 because no leading zero is
    // added; -5 starts with a sign and gives -1. Without it, counter 5 gives 1 for model 9999 (mod
    // 4) but 5 for model 10000 (mod 6).
    struct Row
    {
        bool velkload;
        std::int32_t skin;
        int counter, model, digit;
    } rows[] = {
        {true, 1234, 0, 1001, 2},   {true, 234, 0, 1001, 2},   {true, 7, 0, 1001, 7},
        {true, 56, 3, 1001, 5},     {true, 1000, 0, 1001, 0},  {true, 12999, 5, 12000, 9},
        {true, -5, 0, 1001, -1},    {false, 1234, 5, 1001, 1}, {false, 1234, 5, 9999, 1},
        {false, 1234, 5, 10000, 5}, {false, 0, 7, 12000, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(skin_digit(r.velkload, r.skin, r.counter, r.model), r.digit)
            << r.velkload << " " << r.skin << " " << r.counter << " " << r.model;
}

TEST(UnitModelFiles, PatchAtKeptPlacesEqualsThePatchOfAScan)
{
    std::vector<std::uint8_t> many;
    // Thirteen rounds hold 26 names that side 0 could patch, more than the limit of 11, so both
    // ways must also stop at the same name.
    for (int i = 0; i < 13; ++i)
    {
        const std::vector<std::uint8_t> one = Image({"ge_skin_export", "Hb_face_export", "us_skin_export"});
        many.insert(many.end(), one.begin(), one.end());
    }
    const std::vector<std::uint8_t> images[] = {
        Image({"us_skin_export", "Hb_face_export"}),
        Image({"Hb_face_export", "ge_skin_export", "us_skin_export", "Hb_face_export"}),
        Image({"Hb_face_export"}, 1),  // no padding: long face numbers do not fit
        Image({"us_skin_expor", "xHb_face_export"}),
        many,
        {},
    };
    const struct
    {
        // Digits -1 and 10 and side 5 are outside the usual values on purpose: the two ways must
        // agree on odd input too.
        int side, digit, face;
    } patches[] = {{0, 3, 12}, {1, 2, 7}, {0, 9, 0}, {1, -1, 123}, {0, 10, 1}, {5, 4, 99}};
    for (std::size_t i = 0; i < std::size(images); ++i)
    {
        // The places are found once in the untouched image and serve all the patches, each of
        // which starts from fresh copies.
        const model_name_places places = find_model_names(images[i]);
        for (const auto& p : patches)
        {
            SCOPED_TRACE(testing::Message() << "image " << i << " side " << p.side << " digit " << p.digit
                                            << " face " << p.face);
            std::vector<std::uint8_t> scanned = images[i], kept = images[i];
            const int n = patch_model_image(scanned, p.side, p.digit, p.face);
            EXPECT_EQ(patch_model_image(kept, places, p.side, p.digit, p.face), n);
            EXPECT_EQ(kept, scanned);
        }
    }
    // Places found in another image (here: other names there, or past its end) write nothing.
    std::vector<std::uint8_t> other = images[0];
    // The second image has a face name at 2 where this one has a skin name, and its names at 36
    // and 53 lie beyond this image's 36 bytes. Each place therefore has to be checked against the
    // bytes before writing.
    EXPECT_EQ(patch_model_image(other, find_model_names(images[1]), 0, 3, 12), 0);
    EXPECT_EQ(other, images[0]);
}

TEST(UnitModelFiles, FaceVariantsCountTheFilesInARow)
{
    hbtest::TempWorkDir dir;
    std::filesystem::create_directories(dir.Path() / "textures" / "models");
    EXPECT_EQ(count_face_variants(), 1);
    // File 3 is left out. The expected 3 is one more than the unbroken run 1, 2, just as the empty
    // folder's 1 is one more than none; file 4 after the gap adds nothing.
    for (int i : {1, 2, 4})
        std::ofstream(dir.Path() / "textures" / "models" / ("Hb_face_expor" + std::to_string(i) + ".bmp"))
            << "x";
    EXPECT_EQ(count_face_variants(), 3);
}

TEST(UnitModelFiles, BonesFlashAndKeyFrames)
{
    EXPECT_EQ(weapon_bone(0, 22), 12);
    EXPECT_EQ(flash_bone(0, 22), 13);
    EXPECT_EQ(weapon_bone(10, 22), 12);
    EXPECT_EQ(weapon_bone(5, 22), 20);
    EXPECT_EQ(flash_bone(5, 22), 21);
    EXPECT_EQ(flash_bone(5, 40), 21);
    // Flash node 21 exists only from 22 nodes up, so a model with 21 gives -1.
    EXPECT_EQ(flash_bone(5, 21), -1);  // too few nodes
    std::vector<int> shown;
    // The flash starts at count 4 and lasts 3, so 4, 5 and 6 show it and 7 no longer does. The
    // checks below show that a last argument of 0 or 2 hides it even at the start.
    for (int c = 0; c < 12; ++c)
        if (flash_shown(c, 4, 3, 1)) shown.push_back(c);
    EXPECT_EQ(shown, (std::vector<int>{4, 5, 6}));
    EXPECT_FALSE(flash_shown(4, 4, 3, 0));
    EXPECT_FALSE(flash_shown(4, 4, 3, 2));
    // Firing needs both the right animation and the right frame: 8011 fails on the number, frame 4
    // on the frame.
    EXPECT_TRUE(key_frame_fires(8010, 3, 3));
    EXPECT_FALSE(key_frame_fires(8011, 3, 3));
    EXPECT_FALSE(key_frame_fires(8010, 4, 3));
    EXPECT_EQ(fire_code_for_stance(0), 28);
    EXPECT_EQ(fire_code_for_stance(1), 10);
    EXPECT_EQ(fire_code_for_stance(2), 44);
}

TEST(UnitModelFiles, AnimationLengthsComeFromTheFilesOnceAndFallBackQuietly)
{
    hbtest::TempWorkDir dir;
    // The cache outlives a single test, so lengths left by an earlier one must go before the
    // missing-file case can be seen.
    clear_unit_model_cache();
    std::vector<std::string> lines;
    struct capture
    {
        sys::DebugSink previous;
        // Setting the sink returns the one it replaces, which is kept for the destructor. The new
        // sink holds a reference to the list, so the list is declared before the guard and
        // outlives it.
        explicit capture(std::vector<std::string>& into)
            : previous(sys::SetDebugSink([&into](std::string_view t) { into.emplace_back(t); }))
        {
        }
        // Runs on every way out of the test, including the early return of a failed ASSERT.
        ~capture() { sys::SetDebugSink(std::move(previous)); }
    } guard(lines);
    // Nothing there: one debug line per number, and 1 s.
    EXPECT_EQ(animation_length_seconds(7), 1.0f);
    EXPECT_EQ(animation_length_seconds(7), 1.0f);
    // Two calls but one line: the fallback length is cached as well, so the missing file is
    // reported once.
    EXPECT_EQ(lines.size(), 1u);
    ASSERT_TRUE(demodata::WriteDemoModels(dir.Path()));
    // Drops what was remembered while the folder was empty; otherwise the new files could go
    // unread.
    clear_unit_model_cache();
    lines.clear();
    const float turn = animation_length_seconds(4);  // models\rifle\004.anm
    EXPECT_FLOAT_EQ(turn, 0.6f);
    EXPECT_TRUE(lines.empty());
    // Cached: removing the file changes nothing until the cache is cleared.
    std::filesystem::remove(dir.Path() / "models" / "rifle" / "004.anm");
    EXPECT_FLOAT_EQ(animation_length_seconds(4), 0.6f);
    clear_unit_model_cache();
    EXPECT_FLOAT_EQ(animation_length_seconds(4), 1.0f);  // 22001.anm lasts 1 s
    // The list was emptied before the first successful read, so this one line comes from the
    // fallback after the file was removed.
    EXPECT_EQ(lines.size(), 1u);
    // Leaves no demo lengths behind for later tests, whose folders hold other files.
    clear_unit_model_cache();
}
