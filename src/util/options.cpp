#include "util/options.h"

#include <algorithm>
#include <cmath>

#include "platform/sys/path.h"
#include "util/common_tables.h"

const HB_Util::ClassDescriptor AIOptionsC::ClassInfo{&HB_Util::Object::ClassInfo, "AIOptionsC"};
const HB_Util::ClassDescriptor ScenarioOptionsStreamer::ClassInfo{&HB_Util::Object::ClassInfo,
                                                                  "_ScenarioOptionsStreamer"};

HB_Util::RefPtr<AIOptionsC> current_options;

namespace
{
int TextSize(const HB_Util::String& s)
{
    return static_cast<int>(s.size());
}

HB_Util::String Cut(const HB_Util::String& s, std::size_t length)
{
    return s.size() > length ? HB_Util::String(s.substr(0, length)) : s;
}

// The reader knows its own classes, whichever program reads the file and
// whatever it registered before.
void RegisterOptionClasses()
{
    AIOptionsC::Register();
    ScenarioOptionsStreamer::Register();
}

// Empty, or a name that may safely become part of a path.
bool NameAcceptable(const HB_Util::String& name, bool folder)
{
    return name.empty() || sys::IsPlainName(name, folder, AIOptionsC::kMaxNameLength);
}
}  // namespace

int AIOptionsC::Register()
{
    return HB_Util::RegisterClass<AIOptionsC>();
}

int ScenarioOptionsStreamer::Register()
{
    return HB_Util::RegisterClass<ScenarioOptionsStreamer>();
}

void AIOptionsC::SetDefaults()
{
    reserved = 0;
    player_name = HB_Util::String(std::string(HB_Util::kDefaultPlayerName));
    network_address = HB_Util::String(std::string(HB_Util::kDefaultNetworkAddress));
    view_distance = 100.0f;
    full_detail_textures = show_trees = show_unit_markers = show_casualty_markers = true;
    show_overview_map = orders_menu_on_select = true;
    camera_min_height = 2;
    camera_max_height = 300;
    menu_music = vehicle_sounds = true;
    ambient_track = 1;

    player_side = 0;
    for (std::int32_t& level : experience_level) level = 1;
    time_limit = 0;
    rule_no_morale = rule_no_variation = rule_enemies_visible = rule_locations_end = false;
    game_kind = 0;
    accuracy_level = 5;
    saved_game = false;
    game_speed = 1;
    scenario_name.clear();
    campaign_folder.clear();
    save_name.clear();
}

int AIOptionsC::GetMemorySize() const
{
    return static_cast<int>(sizeof(AIOptionsC)) + TextSize(player_name) + TextSize(network_address) +
           TextSize(scenario_name) + TextSize(campaign_folder) + TextSize(save_name);
}

void AIOptionsC::CopyPersistentClamped(const AIOptionsC& from)
{
    reserved = from.reserved;
    player_name = Cut(from.player_name, kMaxShortText);
    network_address = Cut(from.network_address, kMaxShortText);
    float view = from.view_distance;
    if (std::isnan(view) || view < 0.0f) view = 0.0f;
    if (view > 300.0f) view = 300.0f;
    view_distance = view;
    full_detail_textures = from.full_detail_textures;
    show_trees = from.show_trees;
    show_unit_markers = from.show_unit_markers;
    show_casualty_markers = from.show_casualty_markers;
    show_overview_map = from.show_overview_map;
    orders_menu_on_select = from.orders_menu_on_select;
    camera_min_height = std::clamp(from.camera_min_height, 2, 25);
    camera_max_height = std::clamp(from.camera_max_height, 100, 300);
    menu_music = from.menu_music;
    vehicle_sounds = from.vehicle_sounds;
    ambient_track = (from.ambient_track < -1 || from.ambient_track > 1) ? -1 : from.ambient_track;
}

void AIOptionsC::LoadOptions()
{
    RegisterOptionClasses();
    HB_Util::ObjectStream stream;
    if (!stream.ReadFile(HB_Util::kOptionsFileName)) return;
    HB_Util::Object* first = stream.GetAt(0);
    if (!first || first->GetClass() != &AIOptionsC::ClassInfo) return;
    CopyPersistentClamped(*static_cast<AIOptionsC*>(first));
}

bool AIOptionsC::SaveOptions() const
{
    HB_Util::ObjectStream stream;
    AIOptionsC* copy = new AIOptionsC(*this);  // the stream owns what it lists
    stream.Add(copy);
    return stream.WriteFile(HB_Util::kOptionsFileName);
}

bool AIOptionsC::WriteScenarioOptions(HB_Util::ObjectStream& stream) const
{
    auto* s = new ScenarioOptionsStreamer;
    s->player_side = player_side;
    s->experience_level[0] = experience_level[0];
    s->experience_level[1] = experience_level[1];
    s->time_limit = time_limit;
    s->rule_no_morale = rule_no_morale;
    s->rule_no_variation = rule_no_variation;
    s->rule_enemies_visible = rule_enemies_visible;
    s->rule_locations_end = rule_locations_end;
    s->game_kind = game_kind;
    s->accuracy_level = accuracy_level;
    s->saved_game = saved_game;
    s->game_speed = game_speed;
    s->scenario_name = scenario_name;
    s->campaign_folder = campaign_folder;
    s->save_name = save_name;
    if (!stream.Add(s)) delete s;
    return true;
}

bool AIOptionsC::SelectionValid(const ScenarioOptionsStreamer& s)
{
    auto in = [](std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; };
    return in(s.game_kind, 0, 3) && in(s.time_limit, 0, 3) && in(s.game_speed, 0, 2) &&
           in(s.accuracy_level, 0, 9) && in(s.player_side, 0, 1) && in(s.experience_level[0], 0, 2) &&
           in(s.experience_level[1], 0, 2) && NameAcceptable(s.scenario_name, false) &&
           NameAcceptable(s.campaign_folder, true) && NameAcceptable(s.save_name, false);
}

bool AIOptionsC::ReadScenarioOptions(const HB_Util::ObjectStream& stream)
{
    const ScenarioOptionsStreamer* found = nullptr;
    for (int i = 0; i < stream.GetCount() && !found; ++i)
    {
        HB_Util::Object* o = stream.GetAt(i);
        if (o->GetClass() == &ScenarioOptionsStreamer::ClassInfo)
            found = static_cast<ScenarioOptionsStreamer*>(o);
    }
    if (!found || !SelectionValid(*found)) return false;
    player_side = found->player_side;
    experience_level[0] = found->experience_level[0];
    experience_level[1] = found->experience_level[1];
    time_limit = found->time_limit;
    rule_no_morale = found->rule_no_morale;
    rule_no_variation = found->rule_no_variation;
    rule_enemies_visible = found->rule_enemies_visible;
    rule_locations_end = found->rule_locations_end;
    game_kind = found->game_kind;
    accuracy_level = found->accuracy_level;
    saved_game = found->saved_game;
    game_speed = found->game_speed;
    scenario_name = found->scenario_name;
    SetCampaignFolder(found->campaign_folder);  // already checked; adds the final '\\'
    save_name = found->save_name;
    return true;
}

bool AIOptionsC::LoadScenarioOptions(const HB_Util::String& path)
{
    RegisterOptionClasses();
    HB_Util::ObjectStream stream;
    if (!stream.ReadFile(path)) return false;
    return ReadScenarioOptions(stream);
}

int AIOptionsC::GetExperienceLevel(int side) const
{
    return (side >= 0 && side < 4) ? experience_level[side] : -1;
}

void AIOptionsC::SetExperienceLevel(int side, int level)
{
    if (side >= 0 && side < 4 && level >= 0 && level <= 2) experience_level[side] = level;
}

void AIOptionsC::SetTimeLimit(int choice)
{
    time_limit = (choice >= 0 && choice <= 3) ? choice : 3;
}

void AIOptionsC::SetGameKind(int kind)
{
    game_kind = (kind >= 0 && kind <= 3) ? kind : 0;
}

bool AIOptionsC::SetCampaignFolder(const HB_Util::String& folder)
{
    if (folder.empty())
    {
        campaign_folder.clear();
        return true;
    }
    if (!sys::IsPlainName(folder, true, kMaxNameLength)) return false;
    HB_Util::String withSlash = folder;
    if (withSlash.back() != '\\')
    {
        if (withSlash.size() + 1 > kMaxNameLength) return false;
        withSlash += '\\';
    }
    campaign_folder = withSlash;
    return true;
}

HB_Util::String AIOptionsC::GetScenarioFolder() const
{
    switch (game_kind)
    {
        case 0:
            return saved_game ? "game\\save\\custombattles\\" : "game\\battles\\";
        case 1:
            return "game\\operations\\" + campaign_folder;
        case 2:
            return "game\\campaigns\\" + campaign_folder;
        case 3:
            return "game\\Basic\\";
        default:
            return {};
    }
}

HB_Util::String AIOptionsC::GetScenarioPath() const
{
    return GetScenarioFolder() + scenario_name + ".scn";
}

HB_Util::String AIOptionsC::GetSaveFolder() const
{
    switch (game_kind)
    {
        case 1:
            return "game\\save\\operations\\";
        case 2:
            return "game\\save\\campaigns\\";
        default:
            return {};
    }
}

HB_Util::String AIOptionsC::GetSavePath() const
{
    return GetSaveFolder() + save_name + ".sav";
}

HB_Util::String AIOptionsC::GetSearchPattern() const
{
    switch (game_kind)
    {
        case 0:
            return saved_game ? "game\\save\\custombattles\\*.scn" : "game\\battles\\*.scn";
        case 1:
            return saved_game ? "game\\save\\operations\\*.sav" : "game\\operations\\*.";
        case 2:
            return saved_game ? "game\\save\\campaigns\\*.sav" : "game\\campaigns\\*.";
        default:
            return {};
    }
}
