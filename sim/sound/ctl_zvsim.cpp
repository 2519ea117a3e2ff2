// ALSA control plugin "zvsim": the simulated codec's mixer controls, with
// values shared by every process of the board (mixer_state.h).
// Configuration: ctl.default { type zvsim state "<file>" }
#include "mixer_state.h"

#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// One object per opened control handle: ALSA's external-control descriptor plus this handle's own
// mapping of the shared mixer file. The descriptor's private_data points back at the whole object,
// which is how each callback reaches the state, and Close deletes it.
struct ZvCtl {
    snd_ctl_ext_t ext;
    SimMixerState state;
};

ZvCtl* Self(snd_ctl_ext_t* ext)
{
    return static_cast<ZvCtl*>(ext->private_data);
}

// Called when the handle closes. It releases the eventfd made by the open function and then the
// object, whose SimMixerState destructor unmaps the mixer file.
void Close(snd_ctl_ext_t* ext)
{
    ZvCtl* self = Self(ext);
    ::close(ext->poll_fd);
    delete self;
}

int ElemCount(snd_ctl_ext_t*)
{
    return kSimMixerControls;
}

// Element ids are positions in kSimMixerTable. Only the interface and the name are set, so the
// full name (element, direction and kind) is all the mixer layer gets to build its simple elements
// from.
int ElemList(snd_ctl_ext_t*, unsigned int offset, snd_ctl_elem_id_t* id)
{
    if (offset >= unsigned(kSimMixerControls))
        return -EINVAL;
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(id, kSimMixerTable[offset].name);
    return 0;
}

// The key is the table index. A numid from 1 to kSimMixerControls maps to index numid − 1 (numid 3
// gives key 2, "Headphone Playback Volume"), which matches the list order. A numid of 0 or one out
// of range falls back to comparing the name against each entry.
snd_ctl_ext_key_t FindElem(snd_ctl_ext_t*, const snd_ctl_elem_id_t* id)
{
    const char* name = snd_ctl_elem_id_get_name(id);
    unsigned int numid = snd_ctl_elem_id_get_numid(id);
    if (numid > 0 && numid <= unsigned(kSimMixerControls))
        return numid - 1;
    for (int i = 0; i < kSimMixerControls; ++i) {
        if (name && std::strcmp(name, kSimMixerTable[i].name) == 0)
            return i;
    }
    return SND_CTL_EXT_KEY_NOT_FOUND;
}

// Switches are reported as booleans and everything else as integers, with one value per channel.
// Every control is readable and writable.
int GetAttribute(snd_ctl_ext_t*, snd_ctl_ext_key_t key, int* type, unsigned int* access, unsigned int* count)
{
    if (key >= unsigned(kSimMixerControls))
        return -EINVAL;
    const SimMixerControl& c = kSimMixerTable[key];
    *type = c.isSwitch ? SND_CTL_ELEM_TYPE_BOOLEAN : SND_CTL_ELEM_TYPE_INTEGER;
    *access = SND_CTL_EXT_ACCESS_READWRITE;
    *count = c.channels;
    return 0;
}

// Every control counts in steps of 1 between the table's min and max.
int GetIntegerInfo(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* min, long* max, long* step)
{
    if (key >= unsigned(kSimMixerControls))
        return -EINVAL;
    *min = kSimMixerTable[key].min;
    *max = kSimMixerTable[key].max;
    *step = 1;
    return 0;
}

// Fills one value per channel straight from the shared words, so a value stored by another process
// shows up on the next read.
int ReadInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value)
{
    if (key >= unsigned(kSimMixerControls))
        return -EINVAL;
    for (int ch = 0; ch < kSimMixerTable[key].channels; ++ch)
        value[ch] = Self(ext)->state.value(key, ch);
    return 0;
}

// SimMixerState::set clamps each channel's value. The result is 1 when any channel changed and 0
// otherwise. For example, writing 40 to a Speaker channel that already holds 31 clamps to 31 and
// counts as no change.
int WriteInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value)
{
    if (key >= unsigned(kSimMixerControls))
        return -EINVAL;
    bool changed = false;
    for (int ch = 0; ch < kSimMixerTable[key].channels; ++ch)
        changed |= Self(ext)->state.set(key, ch, static_cast<int>(value[ch]));
    return changed ? 1 : 0;
}

// Changes made by other processes are not announced; readers read again.
int ReadEvent(snd_ctl_ext_t*, snd_ctl_elem_id_t*, unsigned int*)
{
    return -EAGAIN;
}

// The struct is zeroed first so that any callback not assigned here stays null.
const snd_ctl_ext_callback_t kCallbacks = [] {
    snd_ctl_ext_callback_t c;
    std::memset(&c, 0, sizeof c);
    c.close = Close;
    c.elem_count = ElemCount;
    c.elem_list = ElemList;
    c.find_elem = FindElem;
    c.get_attribute = GetAttribute;
    c.get_integer_info = GetIntegerInfo;
    c.read_integer = ReadInteger;
    c.write_integer = WriteInteger;
    c.read_event = ReadEvent;
    return c;
}();

}  // namespace

extern "C" {

// Besides the generic comment, type and hint fields, only a string "state" is accepted. An unknown
// field, a non-string state or a missing state fails with -EINVAL before anything is allocated.
SND_CTL_PLUGIN_DEFINE_FUNC(zvsim)
{
    (void)root;
    std::string statePath;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (!std::strcmp(id, "comment") || !std::strcmp(id, "type") || !std::strcmp(id, "hint"))
            continue;
        const char* text = nullptr;
        if (!std::strcmp(id, "state") && snd_config_get_string(n, &text) >= 0) {
            statePath = text;
            continue;
        }
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (statePath.empty()) {
        SNDERR("zvsim: no mixer state file given");
        return -EINVAL;
    }
    auto* self = new ZvCtl();
    // The mixer file is mapped before the descriptor is filled in, so a bad path returns -ENOENT
    // and the object is freed.
    if (!self->state.open(statePath)) {
        SNDERR("zvsim: cannot open %s", statePath.c_str());
        delete self;
        return -ENOENT;
    }
    // The descriptor is zeroed and each strncpy stops one byte short, so every name stays
    // NUL-terminated.
    std::memset(&self->ext, 0, sizeof self->ext);
    self->ext.version = SND_CTL_EXT_VERSION;
    self->ext.card_idx = 0;
    std::strncpy(self->ext.id, "zvsim", sizeof self->ext.id - 1);
    std::strncpy(self->ext.driver, "zvsim", sizeof self->ext.driver - 1);
    std::strncpy(self->ext.name, "Simulated codec", sizeof self->ext.name - 1);
    std::strncpy(self->ext.longname, "Simulated dashcam codec", sizeof self->ext.longname - 1);
    std::strncpy(self->ext.mixername, "Simulated codec", sizeof self->ext.mixername - 1);
    // Nothing in this file ever writes to this eventfd, so a poller is not woken by mixer changes;
    // ReadEvent matches this by reporting none.
    self->ext.poll_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    self->ext.callback = &kCallbacks;
    self->ext.private_data = self;
    int err = snd_ctl_ext_create(&self->ext, name, mode);
    // On failure the descriptor was not taken over, so the eventfd and the object are released
    // here. On success they live until Close.
    if (err < 0) {
        ::close(self->ext.poll_fd);
        delete self;
        return err;
    }
    *handlep = self->ext.handle;
    return 0;
}

SND_CTL_PLUGIN_SYMBOL(zvsim);
}
