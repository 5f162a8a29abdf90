#pragma once
// The player's settings and the current game selection.
//
// The persistent part lives in "options.sav" (one AIOptionsC in an object-stream
// file); the selection part travels in saved games and to the other player as a
// ScenarioOptionsStreamer (stream key "_ScenarioOptionsStreamer").
//
// Everything that arrives from a file or the other player is outside input:
// loading clamps the persistent values and cuts the two texts to 15 characters;
// the selection part is taken whole or not at all (ranges checked, names that
// become paths must be plain names). Loading never reports failure: a missing
// or broken file leaves the record as it was.

#include <cstdint>

#include "util/archive.h"
#include "util/hb_string.h"
#include "util/object.h"
#include "util/object_stream.h"

class ScenarioOptionsStreamer;

class AIOptionsC : public HB_Util::Object
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static int Register();

    // Longest player name and network address kept: the lobbies hold 16 bytes.
    static constexpr std::size_t kMaxShortText = 15;
    // Longest scenario, campaign or save name accepted from outside.
    static constexpr std::size_t kMaxNameLength = 64;

    AIOptionsC() { SetDefaults(); }

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT
    int GetMemorySize() const override;

    // The persistent part, read raw (the load clamps it); the heights only from
    // version 0.9 on, older files get the default heights.
    template <class Archive>
    void Serialize(Archive& ar)
    {
        Object::Serialize(ar);
        ar.Fixed(reserved, 0);
        ar.Text(player_name);
        ar.Text(network_address);
        ar.Value(view_distance);
        ar.Flag(full_detail_textures);
        ar.Flag(show_trees);
        ar.Flag(show_unit_markers);
        ar.Flag(show_casualty_markers);
        ar.Flag(show_overview_map);
        ar.Flag(orders_menu_on_select);
        if (ar.VersionAtLeast(0, 9))
        {
            ar.Value(camera_min_height);
            ar.Value(camera_max_height);
        }
        else if constexpr (Archive::kReading)
        {
            camera_min_height = 2;
            camera_max_height = 300;
        }
        ar.Flag(menu_music);
        ar.Flag(vehicle_sounds);
        ar.Value(ambient_track);
    }

    void SetDefaults();
    // Reads "options.sav"; only a whole, readable file whose first object is an
    // AIOptionsC changes anything, and then only the persistent part (clamped).
    void LoadOptions();
    // Writes "options.sav". False when the file could not be written (the old file then stays).
    bool SaveOptions() const;

    // Adds a new streamer holding the selection part. Always true.
    bool WriteScenarioOptions(HB_Util::ObjectStream& stream) const;
    // Copies the first streamer's selection fields in. False, with nothing
    // changed, when there is none or its values are out of range or unsafe.
    bool ReadScenarioOptions(const HB_Util::ObjectStream& stream);
    bool LoadScenarioOptions(const HB_Util::String& path);

    int GetExperienceLevel(int side) const;
    void SetExperienceLevel(int side, int level);
    void SetTimeLimit(int choice);
    void SetGameKind(int kind);
    // Stores a plain folder name with exactly one final '\\' (added when
    // missing); the empty name clears it. False, with nothing changed, otherwise.
    bool SetCampaignFolder(const HB_Util::String& folder);

    HB_Util::String GetScenarioFolder() const;
    HB_Util::String GetScenarioPath() const;
    HB_Util::String GetSaveFolder() const;
    HB_Util::String GetSavePath() const;
    HB_Util::String GetSearchPattern() const;

    // Copies the persistent part of `from` with the load clamps.
    void CopyPersistentClamped(const AIOptionsC& from);
    // True when the selection values could come from the screens: kind 0-3, time
    // limit 0-3, speed 0-2, accuracy 0-9, side 0-1, levels 0-2, plain names.
    static bool SelectionValid(const ScenarioOptionsStreamer& s);

    // Persistent part.
    std::int32_t reserved = 0;
    HB_Util::String player_name;
    HB_Util::String network_address;
    float view_distance = 100.0f;
    bool full_detail_textures = true;
    bool show_trees = true;
    bool show_unit_markers = true;
    bool show_casualty_markers = true;
    bool show_overview_map = true;
    bool orders_menu_on_select = true;
    std::int32_t camera_min_height = 2;
    std::int32_t camera_max_height = 300;
    bool menu_music = true;
    bool vehicle_sounds = true;
    std::int32_t ambient_track = 1;

    // Selection part.
    std::int32_t player_side = 0;
    std::int32_t experience_level[4] = {1, 1, 1, 1};
    std::int32_t time_limit = 0;
    bool rule_no_morale = false;
    bool rule_no_variation = false;
    bool rule_enemies_visible = false;
    bool rule_locations_end = false;
    std::int32_t game_kind = 0;
    std::int32_t accuracy_level = 5;
    bool saved_game = false;
    std::int32_t game_speed = 1;
    HB_Util::String scenario_name;
    HB_Util::String campaign_folder;
    HB_Util::String save_name;
};

// The selection part as it is streamed. A new one holds -1 in every integer,
// so a short read leaves values that the validation refuses.
class ScenarioOptionsStreamer : public HB_Util::Object
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static int Register();

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT

    // Read raw: AIOptionsC::SelectionValid judges the values.
    template <class Archive>
    void Serialize(Archive& ar)
    {
        Object::Serialize(ar);
        ar.Value(player_side);
        ar.Values(experience_level);
        ar.Value(time_limit);
        ar.Flag(rule_no_morale);
        ar.Flag(rule_no_variation);
        ar.Flag(rule_enemies_visible);
        ar.Flag(rule_locations_end);
        ar.Value(game_kind);
        ar.Value(accuracy_level);
        ar.Flag(saved_game);
        ar.Value(game_speed);
        ar.Text(scenario_name);
        ar.Text(campaign_folder);
        ar.Text(save_name);
    }

    std::int32_t player_side = -1;
    std::int32_t experience_level[2] = {-1, -1};
    std::int32_t time_limit = -1;
    bool rule_no_morale = false;
    bool rule_no_variation = false;
    bool rule_enemies_visible = false;
    bool rule_locations_end = false;
    std::int32_t game_kind = -1;
    std::int32_t accuracy_level = -1;
    bool saved_game = false;
    std::int32_t game_speed = -1;
    HB_Util::String scenario_name;
    HB_Util::String campaign_folder;
    HB_Util::String save_name;
};

// The one current record: created at start-up, released at shut-down.
extern HB_Util::RefPtr<AIOptionsC> current_options;
