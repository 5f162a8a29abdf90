#include "scenario/game_data.h"

#include "scenario/data_bases.h"
#include "util/options.h"

void load_game_data()
{
    free_data_base_tables();
    create_data_base_tables();
    load_data_bases();
    current_options = new AIOptionsC;  // constructed with its defaults
    current_options->LoadOptions();
}

void free_game_data()
{
    free_data_base_tables();
    if (current_options) current_options->SaveOptions();
    current_options.Reset();
}
