// Recordings for the player's tests, made once per test program: one by the
// recording engine (two 160 x 120 camera tracks at 15 fps with a key frame
// a second, 16 kHz PCM sound, 3.4 s), copies of it cut short (a power cut)
// and repaired, and ordinary files made by GStreamer's own muxers.
#pragma once

#include <string>
#include <vector>

namespace playertest {

struct Recordings {
    std::string engine;    // our recorder's file
    std::string cut;       // the same cut at 60 %, no index (power cut)
    std::string repaired;  // the cut file after the recorder's repair at start-up
    std::string single;    // avimux: one 168 x 94 H.264 track, 25 fps, no sound, 2.4 s
    std::string mp4;       // mp4mux: one H.264 track, no sound, 2 s
    std::string aacMp4;    // ffmpeg: one H.264 track and AAC sound, 2.2 s
    std::string shortAvi;  // avimux: 1.5 s
    std::string still;     // a JPEG picture (jpegenc), 200 x 120
    std::string zeros;     // 64 KiB of zeros
    std::string text;      // a text file
};

// Made on first use (and removed when the program ends).
const Recordings& GetRecordings();

// Runs a program with an argument vector; true when it exits 0.
bool RunProgram(const std::vector<std::string>& argv);

// An H.264 byte stream cut into access units (GStreamer's x264enc), for push
// mode: `frames` frames of width x height at `fps`.
std::vector<std::vector<unsigned char>> EncodeAccessUnits(int width, int height, int fps, int frames);

}  // namespace playertest
