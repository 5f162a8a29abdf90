#pragma once
// Keyed text files: [sections] of "key = value" lines. A value is a quoted
// text, three numbers in angle brackets, or a number (integer, bool and real
// at once). Names and keys keep 49 characters and match without regard to
// case; a repeated key or section finds the later one. Lines beginning with
// '#' (after blanks) are comments. Diagnostics go to sys::DebugOut.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ParserValue
{
public:
    static constexpr std::size_t kMaxName = 49;

    struct Vector
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };

    std::string key;
    bool boolean = false;
    std::int32_t integer = 0;
    float real = 0.0f;
    std::optional<std::string> text;  // only for a quoted value
    Vector vector;

    // Sets the entry from its key and the rest of its line (line end included when present).
    void Set(std::string_view keyText, std::string_view rest);
};

class ParserSection
{
public:
    std::string name;

    ParserValue* AddValue();
    // The newest value whose key matches without regard to case, or null.
    ParserValue* FindValue(std::string_view key);
    void Clear() { values_.clear(); }
    int GetCount() const { return static_cast<int>(values_.size()); }

private:
    std::vector<std::unique_ptr<ParserValue>> values_;  // oldest first; searched from the back
};

class ParserClass
{
public:
    ParserClass() = default;
    ~ParserClass() { Clear(); }
    ParserClass(const ParserClass&) = delete;
    ParserClass& operator=(const ParserClass&) = delete;

    // Adds the file's sections to those held. False (and not loaded) when it cannot be opened.
    bool ParseFile(std::string_view path);
    // The same for text already in memory; `path` names it in messages.
    void ParseText(std::string_view text, std::string_view path);
    bool IsLoaded() const { return loaded_; }
    // Makes the newest section of that name current; false and none current when absent.
    bool SelectSection(std::string_view name);
    // The value in the current section, or null.
    ParserValue* FindValue(std::string_view key);
    void Clear();
    int GetSectionCount() const { return static_cast<int>(sections_.size()); }

private:
    ParserSection* AddSection();
    ParserSection* FindSection(std::string_view name);
    void ParseLine(std::string_view line, std::string_view path, ParserSection*& filling);
    void Message(const char* format, std::string_view a, std::string_view b = {});

    std::vector<std::unique_ptr<ParserSection>> sections_;  // oldest first; searched from the back
    ParserSection* current_ = nullptr;
    bool loaded_ = false;
};
