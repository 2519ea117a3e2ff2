// The boot loader's logo: the marker "/mnt/userdata/logo.json" ({"model":
// "X52", "lang": SET}) says which logo set was last installed as
// "/mnt/userdata/logo.bin", a copy of "/usr/res/logo/logo_SET.bin".
// Two sets exist: "kor" for language 0 (and unknown codes), "eng" for the
// others.
//
// Thread contract: the main thread.
#pragma once

// The logo set of a language code of the settings record.
const char* LogoSetForLanguage(int language);
// True when the marker names this model and `set`. A missing, damaged or
// foreign marker counts as model "" and set "kor".
bool LogoIsInstalled(const char* set);
// Writes the marker and copies the set's logo file into place, then
// flushes the file systems: 1, or 0 with a message when a step failed.
int LogoInstall(const char* set);
