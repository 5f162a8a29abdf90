/*
 * Builds each section, key and value as one string and passes it to put_line, which alone writes
 * to the stream that open creates. Each write returns what put_line returns, so false means the
 * line may be missing or cut short.
 */
#include "scenario/keyed_text_writer.h"

#include "platform/sys/file.h"

namespace
{
// The reader keeps 998 characters of a line; stay below with the line end.
constexpr std::size_t kReaderLine = 998;
}  // namespace

bool keyed_text_writer::open()
{
    // Closing first lets a second open reuse the object without leaking the earlier stream.
    close();
    file_ = sys::OpenFile(file_name, "wb");
    return file_ != nullptr;
}

bool keyed_text_writer::close()
{
    if (!file_) return true;
    const bool ok = std::fclose(file_) == 0;
    // Cleared even after a failed fclose, because the stream may not be used again either way.
    file_ = nullptr;
    return ok;
}

bool keyed_text_writer::put_line(const std::string& line)
{
    if (!file_) return false;
    const bool written =
        std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fputc('\n', file_) != EOF;
    // fflush stands first so that it also runs after a short write.
    return std::fflush(file_) == 0 && written;
}

std::string keyed_text_writer::format_real(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

bool keyed_text_writer::write_int(const HB_Util::String& key, std::int32_t value)
{
    return put_line(key + " = " + std::to_string(value));
}

bool keyed_text_writer::write_vector(const HB_Util::String& key, float x, float y, float z)
{
    return put_line(key + " = <" + format_real(x) + " " + format_real(y) + " " + format_real(z) + ">");
}

bool keyed_text_writer::write_string(const HB_Util::String& key, const HB_Util::String& text)
{
    std::string line = key + " = \"";
    // The prefix is the key plus four characters. A three-letter key gives 7, so 989 characters of
    // text bring the line to 996, where the loop stops; the quote and the line end make 998.
    for (char c : text)
    {
        // Leave room for the closing quote below the reader's line length.
        if (line.size() + 2 >= kReaderLine) break;
        if (c == '"')
            c = '\'';
        else if (c == '\r' || c == '\n')
            c = ' ';
        line += c;
    }
    line += '"';
    return put_line(line);
}

bool keyed_text_writer::write_section(const HB_Util::String& name)
{
    return put_line("[" + name + "]");
}

bool keyed_text_writer::write_comment(const HB_Util::String& text)
{
    std::string line = "# ";
    for (char c : text) line += (c == '\r' || c == '\n') ? ' ' : c;
    return put_line(line);
}

bool keyed_text_writer::write_blank_line()
{
    return put_line(std::string());
}
