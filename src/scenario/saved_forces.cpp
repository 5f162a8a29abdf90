/*
 * Saves a battle's surviving groups and reads them back for the next battle. save_forces collects
 * the options, the players and the group list in one stream and writes the file last.
 * read_group_list rebuilds the chain from the order of the objects in such a file,
 * find_saved_group takes single groups out of it, and release_group_list gives back what is left.
 * The reader relies on the order that write_group_list keeps: the scenario, then each group
 * followed directly by its men.
 */
#include "scenario/saved_forces.h"

#include <string>

#include "platform/sys/diag.h"
#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "sai/player_manager.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "util/object_stream.h"
#include "util/options.h"

namespace
{
constexpr int kGroupLink = 5;

bool is_casualty(const soldier& s)
{
    return (s.condition >= 2 && s.condition <= 4) || s.out_of_action;
}

void release(HB_Util::Object* object)
{
    if (object) object->Release();
}
}  // namespace

// Walks result_list twice, first to check and count, then to add. Groups not in action are left
// out, and so are guns and vehicles in a group's chain.
bool scenario::write_group_list(HB_Util::ObjectStream& stream)
{
    // Checked before anything is added: a casualty or a broken group never
    // leaves half a list in the stream.
    std::int32_t saved = 0;
    for (const full_group* g = result_list; g; g = g->next_group)
    {
        if (g->status != GROUP_IN_ACTION) continue;
        ++saved;
        int men = 0;
        for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
        {
            if (!s->is_man()) continue;
            if (is_casualty(*s)) return false;
            ++men;
        }
        // The reader takes `members` soldiers after each group, so a count above the men written
        // would make it run on into the next group's men.
        if (men != g->members) return false;
    }
    // The stream writes when the file is written, so the count goes in an object
    // of its own; this scenario's count stays as it is.
    auto* header = new scenario();
    header->group_count = saved;
    // Until Add succeeds the header belongs to this function, which therefore deletes it on
    // failure.
    if (!stream.Add(header))
    {
        delete header;
        return false;
    }
    bool ok = true;
    for (full_group* g = result_list; g; g = g->next_group)
    {
        if (g->status != GROUP_IN_ACTION) continue;
        // Add stands before `ok` so that it is still called after an earlier failure; a single
        // failure makes the result false.
        ok = stream.Add(g) && ok;
        for (soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
            if (s->is_man()) ok = stream.Add(s) && ok;
    }
    return ok;
}

full_group* read_group_list(std::string_view path)
{
    HB_Util::ObjectStream stream;
    if (!stream.ReadFile(path)) return nullptr;
    int at = 0;
    const scenario* found = nullptr;
    // The step still runs after the match, so `at` ends on the object behind the scenario, where
    // the groups begin.
    for (; at < stream.GetCount() && !found; ++at)
    {
        HB_Util::Object* o = stream.GetAt(at);
        if (o->IsKindOf(scenario::ClassInfo)) found = static_cast<const scenario*>(o);
    }
    if (!found || found->group_count <= 0) return nullptr;

    full_group* head = nullptr;
    // `tail` points at the link to fill next, first `head` itself and then the last group's
    // next_group, so the first group needs no case of its own.
    full_group** tail = &head;
    int groups = 0;
    while (groups < found->group_count && at < stream.GetCount())
    {
        HB_Util::Object* o = stream.GetAt(at++);
        if (!o->IsKindOf(full_group::ClassInfo)) continue;
        auto* g = static_cast<full_group*>(o);
        // The stream is local to this function, so the chain takes its own reference to each
        // object it keeps. The links are set from the stream order.
        g->AddRef();
        g->next_group = nullptr;
        g->first_soldier = nullptr;
        *tail = g;
        tail = &g->next_group;
        ++groups;
        soldier** last = &g->first_soldier;
        int men = 0;
        while (men < g->members && at < stream.GetCount())
        {
            HB_Util::Object* m = stream.GetAt(at++);
            if (!m->IsKindOf(soldier::ClassInfo)) continue;
            auto* s = static_cast<soldier*>(m);
            s->AddRef();
            s->list_next[kGroupLink] = nullptr;
            *last = s;
            last = &s->list_next[kGroupLink];
            ++men;
        }
    }
    return head;
}

// `link` is the pointer that leads to the current group, so taking out the head and taking out a
// later group are the same step. The men stay chained to the group returned, and the chain's
// references pass to the caller.
full_group* find_saved_group(full_group*& head, std::int32_t key)
{
    for (full_group** link = &head; *link; link = &(*link)->next_group)
    {
        full_group* g = *link;
        if (g->key() != key) continue;
        *link = g->next_group;
        g->next_group = nullptr;
        return g;
    }
    return nullptr;
}

void release_group_list(full_group* group)
{
    // Iterative, so a long chain from a file cannot exhaust the stack.
    while (group)
    {
        // The next pointer is read before the release, which may delete the group. Links are
        // cleared first so that an object still held elsewhere does not point at neighbours that
        // are gone.
        full_group* next = group->next_group;
        group->next_group = nullptr;
        soldier* s = group->first_soldier;
        group->first_soldier = nullptr;
        while (s)
        {
            soldier* after = s->list_next[kGroupLink];
            s->list_next[kGroupLink] = nullptr;
            release(s);
            s = after;
        }
        release(group);
        group = next;
    }
}

bool save_forces(AIOptionsC& options, const SAI::CPlayerManager& roster, scenario& battle)
{
    // The save name may come from the other player: it must not lead out of the save folder.
    if (!sys::IsPlainName(std::string(options.save_name), false, AIOptionsC::kMaxNameLength) ||
        options.GetSaveFolder().empty())
    {
        sys::DebugOut("save_forces() - refused save name\n");
        return false;
    }
    const std::string path = options.GetSavePath();
    sys::MakeFolders(std::string(options.GetSaveFolder()));
    // Everything is gathered in memory first, so a step that fails before WriteFile leaves an
    // existing save untouched.
    HB_Util::ObjectStream stream;
    options.saved_game = true;
    if (!options.WriteScenarioOptions(stream)) return false;
    if (!roster.AddPlayersToStream(stream)) return false;
    if (!battle.write_group_list(stream)) return false;
    return stream.WriteFile(path);
}

bool needs_own_save_name(const AIOptionsC& options)
{
    return !options.saved_game || options.save_name.empty() ||
           std::string_view(options.save_name) == kNewGameSaveName;
}

std::string own_save_name(const AIOptionsC& options)
{
    std::string base = options.campaign_folder;
    // The campaign folder may end in a backslash, which would keep it from being a plain name.
    if (!base.empty() && base.back() == '\\') base.pop_back();
    if (base.empty()) base = options.scenario_name;
    if (!sys::IsPlainName(base, false, AIOptionsC::kMaxNameLength))
        base = options.game_kind == 2 ? "Campaign" : "Operation";
    const std::string folder = options.GetSaveFolder();
    auto trimmed = [](std::string text, std::size_t length)
    {
        if (text.size() > length) text.resize(length);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    // The first try has no number. If "North" is taken, the next tries are "North 2", "North 3"
    // and so on up to 999.
    for (int n = 1; n < 1000; ++n)
    {
        const std::string suffix = n == 1 ? std::string() : " " + std::to_string(n);
        // The base is shortened, not the number: a 19-character base with " 2" is cut to 17.
        // Blanks at the cut are dropped, so the number follows exactly one blank. The longest
        // suffix has 4 characters, so the subtraction cannot go below zero.
        const std::string name = trimmed(base, kSaveNameFieldLength - suffix.size()) + suffix;
        if (name.empty() || !sys::IsPlainName(name, false, AIOptionsC::kMaxNameLength)) return {};
        // The placeholder itself stays free for the new games that never got this far.
        if (name == kNewGameSaveName) continue;
        if (!sys::PathExists(folder + name + ".sav")) return name;
    }
    return {};
}
