// Draws the synthetic road scene (scene.h).
#include "scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct Yuv {
    std::uint8_t y, u, v;
};

// Fills a rectangle of an I420 frame; chroma at half resolution.
class Painter {
public:
    Painter(std::uint8_t* frame, int width, int height)
        : m_y(frame), m_u(frame + width * height), m_v(m_u + (width / 2) * (height / 2)), m_w(width), m_h(height)
    {
    }
    void rect(int x, int y, int w, int h, Yuv c)
    {
        int x0 = std::max(0, x), y0 = std::max(0, y);
        int x1 = std::min(m_w, x + w), y1 = std::min(m_h, y + h);
        if (x0 >= x1 || y0 >= y1)
            return;
        for (int r = y0; r < y1; ++r)
            std::memset(m_y + std::size_t(r) * m_w + x0, c.y, x1 - x0);
        int cx0 = x0 / 2, cx1 = (x1 + 1) / 2, cw = m_w / 2;
        for (int r = y0 / 2; r < (y1 + 1) / 2; ++r) {
            std::memset(m_u + std::size_t(r) * cw + cx0, c.u, cx1 - cx0);
            std::memset(m_v + std::size_t(r) * cw + cx0, c.v, cx1 - cx0);
        }
    }
    int width() const { return m_w; }
    int height() const { return m_h; }

private:
    std::uint8_t *m_y, *m_u, *m_v;
    int m_w, m_h;
};

// 3 x 5 digits, one row per 3 bits (top first), for the clock.
const std::uint16_t kDigits[12] = {
    0x7B6F, 0x2492, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF,
    0x0000,  // ' '
    0x0410,  // ':'
};

void DrawText(Painter& p, const char* text, int x, int y, int cell, Yuv ink)
{
    for (; *text; ++text, x += 4 * cell) {
        int glyph = *text >= '0' && *text <= '9' ? *text - '0' : (*text == ':' || *text == '.' ? 11 : 10);
        std::uint16_t bits = kDigits[glyph];
        if (*text == '.')
            bits = 0x0002;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (bits & (1 << (14 - row * 3 - col)))
                    p.rect(x + col * cell, y + row * cell, cell, cell, ink);
    }
}

constexpr double kHorizon = 0.45;  // of the height

}  // namespace

void SimScene::buildBackground(int width, int height, bool night)
{
    m_background.assign(std::size_t(width) * height * 3 / 2, 0);
    m_width = width;
    m_height = height;
    m_night = night;
    Painter p(m_background.data(), width, height);
    int horizon = int(height * kHorizon);
    // Sky in bands, lighter towards the horizon.
    for (int band = 0; band < 8; ++band) {
        int y0 = horizon * band / 8, y1 = horizon * (band + 1) / 8;
        std::uint8_t light = night ? std::uint8_t(18 + band) : std::uint8_t(150 + band * 8);
        p.rect(0, y0, width, y1 - y0, Yuv{light, std::uint8_t(night ? 130 : 150), std::uint8_t(night ? 126 : 112)});
    }
    // Verge and asphalt: the road widens towards the camera.
    Yuv verge = night ? Yuv{24, 120, 124} : Yuv{90, 100, 100};
    Yuv asphalt = night ? Yuv{30, 128, 128} : Yuv{85, 128, 128};
    for (int y = horizon; y < height; ++y) {
        double d = double(y - horizon + 1) / (height - horizon);
        int half = int(width * (0.04 + 0.62 * d));
        p.rect(0, y, width, 1, verge);
        p.rect(width / 2 - half, y, 2 * half, 1, asphalt);
    }
}

void SimScene::render(const SimSceneState& s, int width, int height, std::uint8_t* out)
{
    if (m_width != width || m_height != height || m_night != s.night || m_background.empty())
        buildBackground(width, height, s.night);
    std::memcpy(out, m_background.data(), m_background.size());
    Painter p(out, width, height);
    double t = s.timeNs / 1e9;
    int horizon = int(height * kHorizon);
    Yuv paint = s.night ? Yuv{120, 128, 128} : Yuv{230, 128, 128};

    // Lane marks: solid edges, two dashed lines; while driving they stream
    // towards the camera and the car weaves, so the marks drift sideways.
    double travel = s.driving ? t * 18.0 : 0.0;            // metres
    double weave = s.driving ? std::sin(t * 2 * M_PI / 7.0) * 0.18 : 0.0;
    if (s.camera == 1)
        weave = -weave;  // the rear camera sees the road the other way round
    for (int y = horizon; y < height; ++y) {
        double d = double(y - horizon + 1) / (height - horizon);
        int half = int(width * (0.04 + 0.62 * d));
        int centre = width / 2 + int(weave * d * width);
        int line = std::max(1, int(d * width / 110));
        double z = 4.0 / d;  // distance of this row, metres
        bool dash = std::fmod(z + travel, 9.0) < 4.5;
        for (int k = -3; k <= 3; k += 2) {
            bool edge = k == -3 || k == 3;
            if (edge || dash)
                p.rect(centre + half * k / 3 - line / 2, y, line, 1, paint);
        }
    }

    // Passing cars in the neighbouring lanes while driving.
    if (s.driving) {
        for (int car = 0; car < 2; ++car) {
            double phase = std::fmod(t / (car ? 9.0 : 6.0) + car * 0.37, 1.0);
            double d = 0.08 + 0.85 * phase;  // comes closer, then leaves the picture
            int y = horizon + int(d * (height - horizon));
            int half = int(width * (0.04 + 0.62 * d));
            int centre = width / 2 + int(weave * d * width) + (car ? 2 : -2) * half / 3;
            int cw = std::max(4, int(half * 0.45)), ch = std::max(4, int(cw * 0.7));
            Yuv body = car ? Yuv{60, 110, 190} : Yuv{140, 170, 100};
            p.rect(centre - cw / 2, y - ch, cw, ch, s.night ? Yuv{20, 128, 128} : body);
            Yuv light = s.night ? Yuv{235, 110, 200} : Yuv{50, 128, 128};
            p.rect(centre - cw / 2, y - ch / 3, cw / 5, ch / 6 + 1, light);
            p.rect(centre + cw / 2 - cw / 5, y - ch / 3, cw / 5, ch / 6 + 1, light);
        }
    }

    // Someone walking to and fro in front of the parked car.
    if (s.motion) {
        double phase = std::fmod(t / 4.0, 2.0);
        double across = phase < 1.0 ? phase : 2.0 - phase;
        int fw = width / 8, fh = height * 2 / 5;
        int x = int(across * (width - fw));
        int y = height - fh - height / 10;
        p.rect(x, y, fw, fh, s.night ? Yuv{70, 150, 110} : Yuv{40, 150, 160});
        p.rect(x + fw / 4, y - fw / 2, fw / 2, fw / 2, Yuv{170, 110, 150});
    }

    // The clock: seconds and milliseconds of the capture time and the frame
    // number, and a marker sweeping once a second, so no two frames match.
    // It sits in the band of SimSceneClockBand, clear of the recorder's
    // frame stamps and of the OSD and second camera on the screen.
    char text[48];
    long long ms = s.timeNs / 1000000;
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld %llu", ms / 3600000 % 24, ms / 60000 % 60,
        ms / 1000 % 60, ms % 1000, static_cast<unsigned long long>(s.sequence % 1000000));
    int cell = std::max(2, height / 120);
    int top = 0, bottom = 0;
    SimSceneClockBand(height, &top, &bottom);
    p.rect(0, top, int(std::strlen(text)) * 4 * cell + 2 * cell, 7 * cell, Yuv{16, 128, 128});
    DrawText(p, text, cell, top + cell, cell, Yuv{235, 128, 128});
    int marker = int((ms % 1000) * (width - cell) / 1000);
    p.rect(marker, top + 7 * cell, cell, cell, Yuv{235, 128, 128});
}

void SimSceneClockBand(int height, int* top, int* bottom)
{
    int cell = std::max(2, height / 120);
    *top = height * 51 / 100;
    *bottom = *top + 8 * cell;
}
