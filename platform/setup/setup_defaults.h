// The values the settings store supplies when nothing valid is stored.
#pragma once

#include "bb_setup_records.h"

void SetupFillDefaults(BbSetupRecord* setup);
void SetupFillStatusDefaults(BbAppRecord* app);
