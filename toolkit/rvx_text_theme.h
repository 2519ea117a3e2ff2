// The text keys that labels and buttons read from their theme item.
#pragma once

#include "rvx_theme.h"

// Applies "textColor", the text rectangle ("textX", "textY", "textWidth",
// "textHeight"), "textAlign" and "text" of `item` to a text-bearing object;
// keys the item lacks leave the object as it is.
template <class TextObject>
void RVXApplyTextTheme(TextObject& object, RVXTheme* theme, RVXThemeItem* item)
{
    unsigned long colour = 0;
    if (theme->GetInteger(item, "textColor", colour))
        object.SetTextColor(static_cast<unsigned>(colour));
    GR_RECT rect {};
    if (theme->GetRect(item, "textX", "textY", "textWidth", "textHeight", rect))
        object.SetTextRect(rect);
    RVX_ALIGN align = RVX_ALIGN_LEFT;
    if (theme->GetAlignment(item, "textAlign", align))
        object.SetTextAlign(align);
    const char* text = nullptr;
    if (theme->GetString(item, "text", &text))
        object.SetText(text);
}
