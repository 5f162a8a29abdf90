#pragma once
// Start-up and shut-down of the program-wide data: the data-base tables and
// the options record. Called once each, by the start-up and the shut-down.

// Recreates the tables empty, reads the data bases, then makes a new options
// record with its defaults current and reads "options.sav" into it.
void load_game_data();
// Frees the tables, writes "options.sav" and releases the options record.
void free_game_data();
