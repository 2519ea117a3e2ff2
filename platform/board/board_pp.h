// Bus addresses for the scaler "/dev/zv_pp": its record holds 32-bit
// addresses of the source and destination frames. On the board these are
// physical addresses of uncached memory; in the simulator a buffer is first
// made visible to the scaler here, which hands out a 32-bit address for it.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes `size` bytes at `data` reachable by the scaler; returns the bus
// address of `data` (0 on failure). Addresses inside the buffer are valid
// too (Y + width * height for U ...).
std::uint32_t board_pp_map(void* data, std::size_t size);
void board_pp_unmap(std::uint32_t busAddress);
