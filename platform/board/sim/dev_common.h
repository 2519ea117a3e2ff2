// Small helpers shared by the simulated board's device models.
#pragma once

#include "sim_device.h"

#include <fcntl.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// A descriptor that never becomes readable: for devices answered wholly
// by ioctl, read and write (GPIO, I2C, SPI, RTC).
int SimQuietDescriptor(int flags);
// An anonymous memory file holding `text`, positioned at its start: for
// read-only status files (/proc, /etc/mtab).
int SimTextDescriptor(const std::string& text, int flags);

// Per-descriptor state of a model, kept in the model.
//
// Thread contract: any thread; one mutex guards the map.
template <typename T>
class SimPerDescriptor {
public:
    void set(int fd, const T& value)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_values[fd] = value;
    }
    T get(int fd)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_values[fd];
    }
    template <typename F>
    auto with(int fd, F&& work)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return work(m_values[fd]);
    }
    void erase(int fd)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_values.erase(fd);
    }

private:
    std::mutex m_mutex;
    std::map<int, T> m_values;
};
