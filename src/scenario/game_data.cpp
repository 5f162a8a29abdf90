#include "scenario/game_data.h"

#include "Net/data_check.h"
#include "scenario/data_bases.h"
#include "sim/model_manifest.h"
#include "util/options.h"

void load_game_data()
{
    free_data_base_tables();
    create_data_base_tables();
    load_data_bases();
    // Model and animation files set shot timings and muzzle points: the data check covers them.
    HB_Net::SetDataManifestFiles(models_manifest_files());
    current_options = new AIOptionsC;  // constructed with its defaults
    current_options->LoadOptions();
}

void free_game_data()
{
    free_data_base_tables();
    if (current_options) current_options->SaveOptions();
    current_options.Reset();
}
