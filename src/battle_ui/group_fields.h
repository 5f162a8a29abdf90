#pragma once
// The small read-only text fields in which the task-force and soldier-records
// screens show a group's particulars (name, second name, member count,
// description).

#include "ui/gadgets/gadget.h"
#include "ui/gadgets/text_edit.h"

// A new disabled field in black at 0.55 of "Times_AA_14", empty, with the
// alignment given. The caller hands it to a screen, which owns it from then on.
HB_UI::TextEdit* MakeGroupField(const HB_UI::Rect& r, int alignment);
