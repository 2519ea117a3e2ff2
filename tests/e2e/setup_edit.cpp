// Changes fields of a board's stored settings before it starts, for the
// end-to-end scenarios: zv_setup_edit FIELD=VALUE... on the board root that
// ZV_BOARD_ROOT names (its "/mnt/userdata" must exist).
#include "hvbbsetup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Maps a setting name, case-sensitively, to its Le32 field in the loaded record; any other name
// gives null.
Le32* Field(const std::string& name)
{
    BbSetupRecord& s = *g_pBbSetupInst;
    if (name == "parkingTime") return &s.parkingTime;
    if (name == "parkingAutoEnter") return &s.parkingAutoEnter;
    if (name == "parkingSensitivity") return &s.parkingSensitivity;
    if (name == "parkingMotion") return &s.parkingMotion;
    if (name == "drivingSensitivity") return &s.drivingSensitivity;
    if (name == "timeZone") return &s.timeZone;
    if (name == "parkingReport") return &s.parkingReport;
    if (name == "tempGuard") return &s.tempGuard;
    if (name == "tempCutOff") return &s.tempCutOff;
    if (name == "tempWakeUp") return &s.tempWakeUp;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (SetupInit() != 0) {
        std::fprintf(stderr, "zv_setup_edit: no settings store on this board\n");
        return 1;
    }
    SetupLoad();
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const char* equals = std::strchr(argv[i], '=');
        // The name is the text before the first '='; a word without '=' counts as an unknown
        // setting.
        Le32* field = equals ? Field(std::string(argv[i], static_cast<size_t>(equals - argv[i]))) : nullptr;
        if (!field) {
            std::fprintf(stderr, "zv_setup_edit: unknown setting %s\n", argv[i]);
            status = 1;
            continue;
        }
        *field = static_cast<std::int32_t>(std::strtol(equals + 1, nullptr, 10));
    }
    // One unknown setting leaves the store unsaved, so the valid fields changed in memory are not
    // written either.
    if (status == 0 && SetupSave() != 0) {
        std::fprintf(stderr, "zv_setup_edit: cannot save the settings\n");
        status = 1;
    }
    // Both cleanup calls run whether or not anything was saved.
    SetupExit();
    SetupRemoveShared();
    return status;
}
