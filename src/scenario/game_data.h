#pragma once
// Start-up and shut-down of the program-wide data: the data-base tables and
// the options record. Called once each, by the start-up and the shut-down.

#include <string>
#include <vector>

// Recreates the tables empty, reads the data bases and hashes the model files
// for the network data check, then makes a new options record with its
// defaults current and reads "options.sav" into it. When
// begin_game_data_load started the reading, waits for that thread instead and
// shows the errors it met, in their order, as a read here would have.
void load_game_data();
// Starts recreating and reading the data-base tables (and the model files'
// hash) on a thread of its own, so the start-up can make its window
// meanwhile. Until load_game_data (or end_game_data_load) returns, nothing
// else may touch the tables or the hash; the working folder must stay where
// it is. Does nothing when a reading already runs.
void begin_game_data_load();
// Waits for the thread begun above (none: returns at once) and hands back the
// error texts it met, unshown; load_game_data shows them. A start-up that
// fails before load_game_data calls this so the thread never outlives it.
std::vector<std::string> end_game_data_load();
// Frees the tables, writes "options.sav" and releases the options record.
void free_game_data();
