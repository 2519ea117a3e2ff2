/*
 * Formats the card as the worker's job; its result becomes the modal status.
 */
#include "ui_popup_format.h"

#include "ui_devices.h"

UIPopupFormat::UIPopupFormat(RVXObj* parent, int x, int y)
    : UIPopupWorker(parent, x, y, "PopupFormat", "FormatProcess")
{
}

int UIPopupFormat::Work() { return MaintFormatCard(); }
