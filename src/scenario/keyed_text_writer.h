#pragma once
// Writes the [section] / key = value text that ParserClass reads. Every call
// writes one whole line (LF end) and flushes, so a file cut short still ends
// with complete lines. Calls before open (or after a failed open) write nothing
// and return false.

#include <cstdint>
#include <cstdio>
#include <string>

#include "util/hb_string.h"

class keyed_text_writer
{
public:
    explicit keyed_text_writer(HB_Util::String gamePath) : file_name(std::move(gamePath)) {}
    ~keyed_text_writer() { close(); }
    keyed_text_writer(const keyed_text_writer&) = delete;
    keyed_text_writer& operator=(const keyed_text_writer&) = delete;

    // Creates or empties the file; false when it cannot be opened.
    bool open();
    bool close();

    bool write_int(const HB_Util::String& key, std::int32_t value);
    // Reals in the shortest general form with six significant digits.
    bool write_vector(const HB_Util::String& key, float x, float y, float z);
    // The text is made safe for the reader: '"' becomes '\'', CR and LF become
    // blanks, and it is cut so the whole line stays below the reader's 998.
    bool write_string(const HB_Util::String& key, const HB_Util::String& text);
    bool write_section(const HB_Util::String& name);
    bool write_comment(const HB_Util::String& text);
    bool write_blank_line();

    // "%g" with six significant digits.
    static std::string format_real(float value);

    HB_Util::String file_name;

private:
    bool put_line(const std::string& line);

    std::FILE* file_ = nullptr;
};
