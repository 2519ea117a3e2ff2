// The simulated SD card as the sim backend's system actions see it.
#pragma once

#include <sys/statfs.h>

#include <string>

constexpr const char* kSimCardMountPoint = "/mnt/mmc";
constexpr const char* kSimCardDevice = "/dev/mmcblk0p1";
constexpr const char* kSimCardDisk = "/dev/mmcblk0";
constexpr unsigned long kSimCardCluster = 32768;  // 64 sectors of 512 bytes
constexpr long kSimFatMagic = 0x4D44;

std::string SimCardFolder();
// True for "/mnt/mmc" and paths below it.
bool SimIsCardPath(const std::string& boardPath);
// The mount table as "/etc/mtab" shows it.
std::string SimMtabText();

int SimCardStatfs(struct statfs* info);
int SimCardMount(const char* source, const char* target, const char* fstype, unsigned long flags, const char* options);
int SimCardUmount(const char* target, int flags);
int SimCardFormat(const char* device);
