// Repair of recordings cut by a power loss. Such an AVI has its chunks but no
// index: it plays by scanning, yet every frame then counts as a key frame and
// seeks land anywhere. The repair cuts a half-written last chunk, rebuilds the
// index from the chunks (key frames from the H.264 IDR units) and fixes the
// sizes and frame counts in the headers.
#pragma once

// `path` is a board path ("/mnt/mmc/NORMAL/.../x.tmp"). Returns 1 when the
// file was repaired, 0 when it needed nothing, -1 when it is no AVI this
// engine can repair (nothing is changed then).
int ZVDVR_RepairFile(const char* path);
