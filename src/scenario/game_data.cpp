/*
 * Fills the data-base tables, either on a background thread begun early or directly in
 * load_game_data, and keeps the options record beside them. Both ways run read_tables, and whether
 * the single loader's thread is joinable tells load_game_data which one applies. If the thread
 * could not be created, it is not joinable and the direct read takes over.
 */
#include "scenario/game_data.h"

#include <system_error>
#include <thread>
#include <utility>

#include "Net/data_check.h"
#include "scenario/data_bases.h"
#include "sim/model_manifest.h"
#include "util/error_box.h"
#include "util/options.h"

namespace
{
struct loader
{
    std::thread thread;
    std::vector<std::string> errors;
};
loader& the_loader()
{
    static loader l;
    return l;
}

void read_tables()
{
    free_data_base_tables();
    create_data_base_tables();
    load_data_bases();
    // Model and animation files set shot timings and muzzle points: the data check covers them.
    HB_Net::SetDataManifestFiles(models_manifest_files());
}
}  // namespace

void begin_game_data_load()
{
    loader& l = the_loader();
    if (l.thread.joinable()) return;
    l.errors.clear();
    try
    {
        l.thread = std::thread(
            [&l]
            {
                // The thread writes its error texts into the loader's vector without a lock;
                // end_game_data_load joins before touching that vector.
                set_data_base_error_collector(&l.errors);
                read_tables();
                set_data_base_error_collector(nullptr);
            });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: load_game_data reads the tables itself.
    }
}

std::vector<std::string> end_game_data_load()
{
    loader& l = the_loader();
    if (l.thread.joinable()) l.thread.join();
    // The exchange leaves the list empty, so a second call returns no old errors.
    return std::exchange(l.errors, {});
}

void load_game_data()
{
    if (the_loader().thread.joinable())
    {
        for (const std::string& text : end_game_data_load()) ShowErrorMessage(text);
    }
    else
    {
        read_tables();
    }
    current_options = new AIOptionsC;  // constructed with its defaults
    current_options->LoadOptions();
}

void free_game_data()
{
    free_data_base_tables();
    if (current_options) current_options->SaveOptions();
    current_options.Reset();
}
