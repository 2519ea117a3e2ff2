// A device model that records what a program asks of a board device and
// passes every call on to the simulated board's own model, so tests see
// both the requests (paths, ioctl codes, bytes written) and the board's
// answer to them.
#pragma once

#include "sim_device.h"

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace uitest {

// One shared log of device calls, in order: "open /dev/i2c-0",
// "write /dev/i2c-0 04 1e 1a", "ioctl /dev/ZV_GPIO_Module 0x40244780 106 GPS_PWR",
// "close /dev/i2c-0".
class DeviceLog {
public:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_onlyThread && !pthread_equal(*m_onlyThread, pthread_self()))
            return;
        m_lines.push_back(line);
    }
    // Records only the calls made on the calling thread from now on (the
    // device threads' own cycles run at their own pace).
    void onlyThisThread()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_self = pthread_self();
        m_onlyThread = &m_self;
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return std::move(m_lines);
    }
    void clear() { take(); }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    pthread_t m_self {};
    const pthread_t* m_onlyThread = nullptr;
};

class RecordingDevice : public SimDevice {
public:
    RecordingDevice(std::shared_ptr<SimDevice> inner, DeviceLog* log) : m_inner(std::move(inner)), m_log(log) {}

    int open(const std::string& path, int flags) override
    {
        int fd = m_inner->open(path, flags);
        if (fd >= 0) {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_paths[fd] = path;
        }
        m_log->add("open " + path);
        return fd;
    }
    void close(int fd) override
    {
        m_log->add("close " + path(fd));
        m_inner->close(fd);
        std::lock_guard<std::mutex> hold(m_mutex);
        m_paths.erase(fd);
    }
    ssize_t read(int fd, void* buffer, size_t size) override { return m_inner->read(fd, buffer, size); }
    ssize_t write(int fd, const void* buffer, size_t size) override
    {
        std::string line = "write " + path(fd);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        for (size_t i = 0; i < size && i < 16; ++i)
            line += Hex(bytes[i]);
        m_log->add(line);
        return m_inner->write(fd, buffer, size);
    }
    int ioctl(int fd, unsigned long request, void* argument) override
    {
        char code[32];
        std::snprintf(code, sizeof code, " 0x%08lx", request);
        std::string line = "ioctl " + path(fd) + code;
        if (path(fd) == "/dev/i2c-0") {
            char address[16];
            std::snprintf(address, sizeof address, " 0x%02lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(argument)));
            line += address;
        }
        // The GPIO driver's records: a line number first, then a name or a level.
        if (path(fd) == "/dev/ZV_GPIO_Module") {
            auto value = reinterpret_cast<std::uintptr_t>(argument);
            if (request == 0x4781 || request == 0x4782) {
                line += " " + std::to_string(value);
            } else if (argument && request == 0x40244780) {
                const auto* record = static_cast<const char*>(argument);
                std::int32_t number;
                std::memcpy(&number, record, 4);
                line += " " + std::to_string(number) + " " + std::string(record + 4, strnlen(record + 4, 32));
            } else if (argument && request != 0xC0084785) {
                std::int32_t pair[2];
                std::memcpy(pair, argument, 8);
                line += " " + std::to_string(pair[0]) + " " + std::to_string(pair[1]);
            } else if (argument) {
                std::int32_t pair[2];
                std::memcpy(pair, argument, 8);
                line += " " + std::to_string(pair[0]);
            }
        }
        m_log->add(line);
        return m_inner->ioctl(fd, request, argument);
    }
    void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) override
    {
        return m_inner->mmap(address, length, protection, flags, fd, offset);
    }

private:
    static std::string Hex(std::uint8_t byte)
    {
        char text[4];
        std::snprintf(text, sizeof text, " %02x", byte);
        return text;
    }
    std::string path(int fd)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        auto it = m_paths.find(fd);
        return it == m_paths.end() ? "?" : it->second;
    }

    std::shared_ptr<SimDevice> m_inner;
    DeviceLog* m_log;
    std::mutex m_mutex;
    std::map<int, std::string> m_paths;
};

}  // namespace uitest
