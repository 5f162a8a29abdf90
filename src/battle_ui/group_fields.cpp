#include "battle_ui/group_fields.h"

HB_UI::TextEdit* MakeGroupField(const HB_UI::Rect& r, int alignment)
{
    auto* t = new HB_UI::TextEdit();
    t->SetFont("Times_AA_14");
    t->SetFontScale(0.55f);
    t->SetColor(0, 0, 0, 255);
    t->SetAlignment(alignment);
    t->SetRect(r.left, r.top, r.right, r.bottom);
    t->SetText("", true);
    t->SetEnabled(false);
    return t;
}
