#pragma once
// Chat lines and the chat history the lobbies and the battle screen draw.
//
// A line is an event of phase 0 carried out on both machines in the same
// frame; a machine keeps it when it is addressed to everybody (-2) or to its
// local player. The history keeps at most the limit of lines after an
// append (the limit is 0 until a screen sets it, so nothing is kept).
//
// Wire form after the event header: text (i32 length + bytes), target i32.
// A received line is refused when the text is over 255 bytes or the target
// is not -2, 0 or 1; a line whose sender is not -1, 0 or 1 is not kept.
// Control characters of the text are replaced by blanks when it is read.

#include <cstdint>
#include <string>

#include "Net/event.h"
#include "util/hb_string.h"

namespace HB_Net
{

class Chat : public EventOf<Chat>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    static constexpr std::int32_t kEverybody = -2;
    static constexpr std::size_t kMaxTextBytes = 255;

    Chat() = default;
    // Phase 0, turn -1; the text is cut to 255 bytes.
    Chat(std::int32_t sender, const std::string& lineText, std::int32_t lineTarget);

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        ar.Text(text);
        ar.Value(target);
        if constexpr (Archive::kReading)
        {
            ar.Check(text.size() <= kMaxTextBytes && (target == kEverybody || target == 0 || target == 1));
            StripControls();
        }
    }
    void Execute() override;

    const HB_Util::String& GetText() const { return text; }

    static int GetHistoryCount();
    // 0 the oldest; null when the index is not below the count.
    static Chat* GetHistoryEntry(int index);
    static void ClearHistory();
    // Lines beyond the limit go at the next append.
    static void SetHistoryLimit(std::uint32_t limit);

    HB_Util::String text;
    std::int32_t target = kEverybody;

private:
    void StripControls();
};

}  // namespace HB_Net
