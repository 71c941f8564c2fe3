/*
 * Produces demo pictures, portraits, voice clips and a PDF receipt in memory, from formulas
 * instead of asset files. A public function turns a name into a maker and runs it through
 * cached(), which keeps the result in a map shared by the whole process. Pictures are painted on a
 * Canvas in layers, later ones covering earlier ones, and then written out as BMP. Texture and
 * variation come from hashes of coordinates and names, so a name gives the same content on every
 * run. Unknown names give an empty optional.
 */
#include "media_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace palvio::devservice::media_art {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r = 0;
    double g = 0;
    double b = 0;
};

Colour mix(Colour a, Colour b, double t) {
    // The clamp lets callers pass ratios that run past either end, as sky() does below the
    // horizon.
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr Colour rgb(int r, int g, int b) {
    return {double(r), double(g), double(b)};
}

// A small deterministic noise source for texture.
double hashNoise(int x, int y, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so large products are fine and the result repeats
    // exactly for the same x, y and seed.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 16 bits scaled to 0..1, both ends included.
    return double(h & 0xffff) / 65535.0;
}

class Canvas {
public:
    Canvas(int width, int height)
        : m_width(width)
        , m_height(height)
        , m_pixels(size_t(width) * size_t(height)) {}

    int width() const { return m_width; }
    int height() const { return m_height; }

    // An empty result from the shader leaves the pixel as earlier layers made it. The new colour
    // is stored before the next pixel is visited, so a shader may read its own pixel through at(),
    // but pixels above it or to its left have already changed.
    void paint(const std::function<std::optional<Colour>(int x, int y)> &shader) {
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                if (const auto colour = shader(x, y)) {
                    m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = *colour;
                }
            }
        }
    }
    // There is no bounds check; x and y must lie inside the canvas.
    Colour at(int x, int y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }

    // An uncompressed 24-bit BMP, rows bottom-up.
    std::string bmp() const {
        // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes
        // 16.
        const uint32_t rowBytes = (uint32_t(m_width) * 3 + 3) & ~3u;
        const uint32_t pixelBytes = rowBytes * uint32_t(m_height);
        std::string out;
        // 54 is the 14-byte file header plus the 40-byte info header.
        out.reserve(54 + pixelBytes);
        const auto put16 = [&out](uint16_t v) {
            out.push_back(char(v & 0xff));
            out.push_back(char(v >> 8));
        };
        const auto put32 = [&out](uint32_t v) {
            for (int shift = 0; shift < 32; shift += 8) {
                out.push_back(char((v >> shift) & 0xff));
            }
        };
        // File header: signature, total size, a reserved field and the offset at which the pixels
        // start.
        out += "BM";
        put32(54 + pixelBytes);
        put32(0);
        put32(54);
        // Info header, starting with its own size. The positive height is what declares the rows
        // bottom-up, so it has to agree with the row loop below. Then come one plane, 24 bits per
        // pixel, no compression, the resolution in pixels per metre and no palette.
        put32(40);
        put32(uint32_t(m_width));
        put32(uint32_t(m_height));
        put16(1);
        put16(24);
        put32(0);
        put32(pixelBytes);
        put32(2835);
        put32(2835);
        put32(0);
        put32(0);
        // Clamping comes before the narrowing to a byte; otherwise a grainy highlight of 260 would
        // wrap round to 4 and show as a dark speck.
        const auto channel = [](double v) { return char(std::clamp(int(std::lround(v)), 0, 255)); };
        for (int y = m_height - 1; y >= 0; --y) {
            uint32_t written = 0;
            for (int x = 0; x < m_width; ++x) {
                const Colour c = at(x, y);
                // BMP stores blue first, then green and red.
                out.push_back(channel(c.b));
                out.push_back(channel(c.g));
                out.push_back(channel(c.r));
                written += 3;
            }
            for (; written < rowBytes; ++written) {
                out.push_back(0);
            }
        }
        return out;
    }

private:
    int m_width;
    int m_height;
    std::vector<Colour> m_pixels;
};

constexpr int kWidth = 480;
constexpr int kHeight = 320;

void sky(Canvas &canvas, Colour top, Colour horizon, double horizonAt) {
    canvas.paint([&](int, int y) -> std::optional<Colour> {
        // The horizon colour is reached at horizonAt of the height and holds below it: 0.62 of 320
        // rows is about row 198.
        return mix(top, horizon, double(y) / (canvas.height() * horizonAt));
    });
}

void sun(Canvas &canvas, double cx, double cy, double radius, Colour core, double glow) {
    canvas.paint([&](int x, int y) -> std::optional<Colour> {
        const double d = std::hypot(x - cx, y - cy);
        // The glow blends with what is already painted, so the sky has to come first.
        const Colour here = canvas.at(x, y);
        if (d <= radius) {
            return core;
        }
        // The glow starts at 0.6 at the rim of the disc and shrinks by a factor of e every `glow`
        // pixels: with 40, it is about 0.22 at 40 pixels out.
        const double t = std::exp(-(d - radius) / glow) * 0.6;
        return mix(here, core, t);
    });
}

// A band of land whose top edge follows `edge(x)`; shaded by height and a little grain.
void land(Canvas &canvas, const std::function<double(int)> &edge, Colour lit, Colour shade,
          uint32_t seed, double grain = 10) {
    canvas.paint([&](int x, int y) -> std::optional<Colour> {
        const double top = edge(x);
        // Pixels above the edge keep what lies behind, so bands must be painted from the farthest
        // to the nearest.
        if (y < top) {
            return std::nullopt;
        }
        // Rows count downwards, so a positive slope is ground falling to the right, and that side
        // gets extra shade. At the last column both samples are the same and the slope is 0.
        const double slope = edge(std::min(x + 1, canvas.width() - 1)) - top;
        const double depth = (y - top) / std::max(1.0, canvas.height() - top);
        // Depth adds up to 0.35 and slope up to 0.45, so the shade colour never weighs more than
        // 0.8.
        Colour c = mix(lit, shade, 0.35 * depth + std::clamp(slope * 0.3, 0.0, 0.45));
        // One offset for all three channels changes brightness but not hue; a grain of 10 gives -5
        // to +5.
        const double n = (hashNoise(x, y, seed) - 0.5) * grain;
        return Colour{c.r + n, c.g + n, c.b + n};
    });
}

std::string dunes() {
    Canvas c(kWidth, kHeight);
    sky(c, rgb(88, 54, 122), rgb(253, 160, 64), 0.62);
    sun(c, 330, 150, 26, rgb(255, 236, 179), 40);
    land(
        c, [](int x) { return 205 + 22 * std::sin(x / 70.0) + 8 * std::sin(x / 23.0 + 1); },
        rgb(222, 146, 72), rgb(150, 72, 30), 3);
    land(
        c, [](int x) { return 250 + 18 * std::sin(x / 55.0 + 2) + 6 * std::sin(x / 17.0); },
        rgb(240, 170, 90), rgb(168, 84, 34), 4);
    // A camel caravan on the far ridge.
    for (int k = 0; k < 4; ++k) {
        const double cx = 120 + k * 26;
        // Repeats the edge formula of the first land() call above so that the animals stand on
        // that ridge; change the two together.
        const double ground = 205 + 22 * std::sin(cx / 70.0) + 8 * std::sin(cx / 23.0 + 1);
        c.paint([&](int x, int y) -> std::optional<Colour> {
            const double dx = x - cx;
            // dy is measured from the middle of the body, ten rows above the ridge, and the legs
            // span those ten rows. The body is an ellipse 8 pixels by 4 in half-axes.
            const double dy = y - (ground - 10);
            const bool body = dx * dx / 64 + dy * dy / 16 <= 1;
            const bool hump = std::hypot(dx + 1, dy + 5) <= 3.5;
            const bool neck = dx > 6 && dx < 9 && dy > -11 && dy < 0;
            const bool head = std::hypot(dx - 10, dy + 11) <= 2.5;
            const bool legs = (std::abs(dx - 5) < 1 || std::abs(dx + 5) < 1) && dy > 0 && dy < 11;
            return body || hump || neck || head || legs ? std::optional(rgb(60, 30, 20))
                                                        : std::nullopt;
        });
    }
    return c.bmp();
}

std::string wadi() {
    Canvas c(kWidth, kHeight);
    sky(c, rgb(66, 165, 245), rgb(187, 222, 251), 0.4);
    // Canyon walls on both sides, a green pool between them.
    c.paint([&](int x, int y) -> std::optional<Colour> {
        // The linear terms move the walls apart by half a pixel per row, 160 pixels over the full
        // height, while the sines make them wind.
        const double left = 150 - 40 * std::sin(y / 60.0) - y * 0.25;
        const double right = 330 + 35 * std::sin(y / 45.0 + 1) + y * 0.25;
        // Dividing the coordinates by 3 gives blocks of 3 by 3 pixels the same noise, which makes
        // a coarser grain.
        const double n = hashNoise(x / 3, y / 3, 7);
        if (x < left || x > right) {
            // The sine repeats about every 57 rows, and the noise shifts it by up to 2 radians so
            // that the layers look uneven.
            const double strata = 0.5 + 0.5 * std::sin(y / 9.0 + n * 2);
            return mix(rgb(181, 137, 99), rgb(121, 85, 61), strata * 0.6 + n * 0.3);
        }
        // The wall test has already returned for the sides, so the water fills only the gap
        // between them.
        if (y > 200) {
            const double ripple = 0.5 + 0.5 * std::sin(x / 6.0 + y / 3.0);
            return mix(rgb(38, 166, 154), rgb(0, 105, 92), (y - 200) / 120.0 + ripple * 0.1);
        }
        return std::nullopt;
    });
    return c.bmp();
}

std::string mountains() {
    Canvas c(kWidth, kHeight);
    sky(c, rgb(144, 202, 249), rgb(236, 239, 241), 0.55);
    // Taking the absolute value folds the wave, and since smaller y is higher on the picture, the
    // folds become pointed summits. The three ranges start lower each time, at 120, 170 and 250,
    // and so overlap from back to front.
    land(
        c, [](int x) { return 120 + 50 * std::abs(std::sin(x / 90.0)) + 10 * std::sin(x / 13.0); },
        rgb(176, 190, 197), rgb(144, 164, 174), 11, 6);
    land(
        c,
        [](int x) { return 170 + 45 * std::abs(std::sin(x / 70.0 + 1)) + 8 * std::sin(x / 9.0); },
        rgb(141, 110, 99), rgb(93, 64, 55), 12, 12);
    land(
        c, [](int x) { return 250 + 15 * std::sin(x / 40.0) + 5 * std::sin(x / 7.0); },
        rgb(109, 76, 65), rgb(62, 39, 35), 13, 16);
    return c.bmp();
}

std::string sea() {
    Canvas c(kWidth, kHeight);
    sky(c, rgb(33, 150, 243), rgb(225, 245, 254), 0.5);
    sun(c, 380, 70, 18, rgb(255, 253, 231), 30);
    c.paint([&](int x, int y) -> std::optional<Colour> {
        // Row 160 is also where sky() reaches its horizon colour, 0.5 of 320 rows; move both
        // together.
        if (y < 160) {
            return std::nullopt;
        }
        const double depth = (y - 160) / 160.0;
        Colour water = mix(rgb(1, 87, 155), rgb(0, 151, 167), depth);
        // Sparkle is centred on column 380, the same as the sun, and fades sideways and towards
        // the bottom. About one in five of the two-pixel cells passes the noise test.
        const double glitter = std::exp(-std::abs(x - 380) / 25.0) *
                               (hashNoise(x / 2, y, 21) > 0.8 ? 1.0 : 0.0) * (1 - depth);
        water = mix(water, rgb(255, 255, 255), glitter);
        // A dhow on the water.
        const double bx = x - 160;
        const double by = y - 185;
        // The hull narrows downwards, as its half-width is 34 less the rows below the deck.
        if (by > 0 && by < 10 && std::abs(bx) < 34 - by) {
            return rgb(93, 64, 55);
        }
        // The sail's left side is upright and its right side closes in with height, from 24 at the
        // deck to 1.5 at 45 rows up, which makes a triangle.
        if (by <= 0 && by > -46 && bx > -2 && bx < 24 + by * 0.5) {
            return rgb(250, 245, 235);
        }
        return water;
    });
    return c.bmp();
}

std::string oldTown() {
    Canvas c(kWidth, kHeight);
    sky(c, rgb(255, 183, 77), rgb(255, 224, 178), 0.7);
    c.paint([&](int x, int y) -> std::optional<Colour> {
        // A fort tower, then flat-roofed houses with small windows.
        const bool tower = x > 60 && x < 130 && y > 80;
        // Whole-number division by 8 gives alternating teeth and gaps, each 8 pixels wide.
        const bool battlement = x > 56 && x < 134 && y > 70 && y <= 80 && (x / 8) % 2 == 0;
        // Each 60-pixel column is one house; hashing its index instead of the pixel gives the
        // whole house one roof row, from 170 to 220, and one tint.
        const int house = x / 60;
        const int roof = 170 + int(hashNoise(house, 0, 5) * 50);
        const bool building = y > roof;
        if (!(tower || battlement || building)) {
            return std::nullopt;
        }
        const double n = hashNoise(x / 2, y / 2, 31) * 14;
        Colour wall = tower || battlement ? rgb(188, 143, 98) : rgb(215, 190, 160);
        // Houses share columns with the tower, so tower pixels are left out here to keep house
        // tints and windows off it.
        if (building && !tower) {
            wall = mix(wall, rgb(180, 150, 120), hashNoise(house, 1, 5) * 0.6);
            // Two windows per house, repeated every 40 rows counted from that house's own roof.
            const bool window = ((x % 60 > 14 && x % 60 < 24) || (x % 60 > 36 && x % 60 < 46)) &&
                                (y - roof) % 40 > 12 && (y - roof) % 40 < 26;
            if (window) {
                return rgb(78, 52, 46);
            }
        }
        if (tower && y > 240 && x > 84 && x < 106) {
            return rgb(62, 39, 35); // the gate
        }
        return Colour{wall.r - n, wall.g - n, wall.b - n};
    });
    return c.bmp();
}

std::string dusk() {
    Canvas c(kWidth, kHeight);
    sky(c, rgb(26, 35, 126), rgb(255, 138, 101), 0.8);
    c.paint([&](int x, int y) -> std::optional<Colour> {
        // About 3 pixels in 1000 pass, some 200 stars over these 150 rows.
        if (y < 150 && hashNoise(x, y, 41) > 0.997) {
            return rgb(255, 255, 255);
        }
        return std::nullopt;
    });
    land(
        c, [](int x) { return 240 + 12 * std::sin(x / 35.0) + 4 * std::sin(x / 11.0); },
        rgb(40, 25, 60), rgb(20, 12, 30), 42, 4);
    // Two date palms against the sky.
    for (const double px : {110.0, 370.0}) {
        c.paint([&](int x, int y) -> std::optional<Colour> {
            // The trunk leans 8 pixels over 100 rows: it stands at px on row 250 and reaches px +
            // 8 on row 150, the point where the fronds meet.
            const double trunkX = px + (250 - y) * 0.08;
            const bool trunk = y > 150 && y < 252 && std::abs(x - trunkX) < 3;
            bool frond = false;
            for (int k = 0; k < 7; ++k) {
                const double a = kPi * (0.1 + k / 7.0);
                // t runs along the frond and `off` across it, after turning the axes by angle a
                // about the crown. Both signs of t count, so each of the seven angles draws a leaf
                // on either side.
                const double t = (x - px - 8) * std::cos(a) + (y - 150) * std::sin(-a);
                const double off = -(x - px - 8) * std::sin(-a) + (y - 150) * std::cos(a);
                // The bend grows with the square of the distance, 8 pixels at t = 40, while the
                // half-thickness tapers from 3 at the crown to 0.75 near the tip.
                const double droop = t * t / 200.0;
                frond = frond || (std::abs(t) < 45 && std::abs(off - droop) < 3 - std::abs(t) / 20);
            }
            return trunk || frond ? std::optional(rgb(20, 12, 30)) : std::nullopt;
        });
    }
    return c.bmp();
}

std::string receipt(int variant) {
    Canvas c(300, 420);
    // Variant 3 gets yellower paper; the number also seeds the grain and the line lengths, so the
    // receipts differ in more than colour.
    const Colour paper = variant == 3 ? rgb(255, 253, 231) : rgb(252, 252, 250);
    c.paint([&](int x, int y) -> std::optional<Colour> {
        const double n = hashNoise(x, y, 50 + variant) * 6;
        Colour base = Colour{paper.r - n, paper.g - n, paper.b - n};
        // The bank's header band, printed lines of text, and the total in a box.
        if (y > 20 && y < 56) {
            return mix(rgb(13, 71, 161), rgb(21, 101, 192), x / 300.0);
        }
        const int line = (y - 80) / 22;
        const int inLine = (y - 80) % 22;
        if (y >= 80 && line < 9 && inLine < 8) {
            // Lengths run from 120 to 260, so a line ends by column 284 of 300. The x / 7 test
            // below cuts it into words of 28 pixels with gaps of 7.
            const int length = 120 + int(hashNoise(line, variant, 60) * 140);
            if (x > 24 && x < 24 + length && ((x / 7) % 5 != 4)) {
                return rgb(96, 100, 110);
            }
        }
        if (y > 300 && y < 350 && x > 24 && x < 276) {
            const bool edge = y < 302 || y > 347 || x < 26 || x > 273;
            if (edge) {
                return rgb(46, 125, 50);
            }
            if (y > 316 && y < 332 && x > 170 && x < 262 && (x / 6) % 4 != 3) {
                return rgb(27, 94, 32);
            }
        }
        return base;
    });
    return c.bmp();
}

// The 32-bit FNV-1a hash. Unlike std::hash, its values are fixed by the algorithm, so a key keeps
// its portrait across builds and platforms. The uint8_t cast gives non-ASCII bytes the same value
// whether char is signed or not.
uint32_t keyHash(const std::string &key) {
    uint32_t h = 2166136261u;
    for (const char ch : key) {
        h = (h ^ uint8_t(ch)) * 16777619u;
    }
    return h;
}

std::string portrait(const std::string &key) {
    constexpr int size = 160;
    static constexpr std::array kBackgrounds{rgb(187, 222, 251), rgb(200, 230, 201),
                                             rgb(255, 224, 178), rgb(225, 190, 231),
                                             rgb(178, 235, 242), rgb(255, 205, 210)};
    static constexpr std::array kSkins{rgb(241, 194, 125), rgb(224, 172, 105), rgb(198, 134, 66),
                                       rgb(141, 85, 36)};
    static constexpr std::array kClothes{rgb(38, 50, 56), rgb(21, 101, 192), rgb(255, 255, 255),
                                         rgb(123, 31, 162), rgb(46, 125, 50)};
    static constexpr std::array kHair{rgb(33, 33, 33), rgb(78, 52, 46), rgb(121, 85, 72),
                                      rgb(250, 250, 250)};
    const uint32_t h = keyHash(key);
    // Traits are read from different shifts of one hash, so they vary largely apart from each
    // other. Resizing or reordering a palette changes the look of existing keys.
    const Colour background = kBackgrounds[h % kBackgrounds.size()];
    const Colour skin = kSkins[(h >> 4) % kSkins.size()];
    const Colour clothes = kClothes[(h >> 8) % kClothes.size()];
    const Colour hair = kHair[(h >> 12) % kHair.size()];
    const bool headscarf = ((h >> 16) % 3) == 0;
    Canvas c(size, size);
    c.paint([&](int x, int y) -> std::optional<Colour> {
        const double cx = size / 2.0;
        // Each distance is scaled by the ellipse's half-axes, so 1 is its outline and smaller
        // values are inside. The shoulders are centred on row 168, below the 160-row picture, and
        // only their top shows, from row 116.
        const double head = std::hypot((x - cx) / 30.0, (y - 66) / 36.0);
        const double shoulders = std::hypot((x - cx) / 62.0, (y - 168) / 52.0);
        const double scarf = std::hypot((x - cx) / 38.0, (y - 64) / 46.0);
        Colour out = mix(background, mix(background, rgb(255, 255, 255), 0.5), y / double(size));
        if (shoulders <= 1) {
            out = mix(clothes, rgb(0, 0, 0), 0.15 * (y - 120) / 40.0);
        }
        // The scarf's ellipse is larger than the head's and is painted before it, so it remains as
        // a rim around the face.
        if (headscarf && scarf <= 1 && y > 24) {
            out = mix(clothes, rgb(255, 255, 255), 0.25);
        }
        if (head <= 1) {
            out = mix(skin, rgb(0, 0, 0), 0.12 * std::max(0.0, head - 0.6));
            // Tested inside the head's outline, so the hair follows the skull and only its lower
            // edge waves, between rows 46 and 58.
            const bool hairline = !headscarf && y < 52 + 6 * std::sin((x - cx) / 10.0);
            if (hairline) {
                out = hair;
            }
            const bool eye =
                std::hypot(x - (cx - 11), y - 68) < 2.6 || std::hypot(x - (cx + 11), y - 68) < 2.6;
            if (eye) {
                out = rgb(40, 30, 30);
            }
            if (std::abs(y - 86 - 0.01 * (x - cx) * (x - cx)) < 1.2 && std::abs(x - cx) < 9) {
                out = mix(skin, rgb(120, 40, 40), 0.6);
            }
        }
        return out;
    });
    return c.bmp();
}

// 8 kHz, 16-bit mono: syllables of voiced sound with pauses between words, enough to sound
// like someone speaking and to give a real length.
std::string wav(double seconds, uint32_t seed) {
    constexpr int rate = 8000;
    // 14 seconds make 112,000 samples, and so a file of 224,044 bytes with the 44-byte header.
    const auto samples = size_t(seconds * rate);
    std::string out;
    out.reserve(44 + samples * 2);
    const auto put16 = [&out](uint16_t v) {
        out.push_back(char(v & 0xff));
        out.push_back(char(v >> 8));
    };
    const auto put32 = [&out](uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(char((v >> shift) & 0xff));
        }
    };
    out += "RIFF";
    // The RIFF size leaves out the first 8 bytes of the file: 44 + data - 8 is 36 + data.
    put32(uint32_t(36 + samples * 2));
    out += "WAVEfmt ";
    // Format block: its length of 16, PCM, one channel, sample rate, bytes per second, bytes per
    // sample frame and bits per sample. The rate and width here must match what the loop below
    // writes.
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out += "data";
    put32(uint32_t(samples * 2));
    double phase = 0;
    for (size_t i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // 4.5 syllables a second; `within` runs from 0 to 1 through the current one.
        const int syllable = int(t * 4.5);
        const double within = t * 4.5 - syllable;
        // Hashing the syllable number silences whole syllables, a little over one in five.
        const bool pause = hashNoise(syllable, 0, seed) < 0.22;
        // The half sine is zero at both ends of a syllable, so the jump in pitch between two of
        // them falls where the voice is silent.
        const double envelope = pause ? 0 : std::sin(kPi * within);
        const double pitch = 120 + 60 * hashNoise(syllable, 1, seed) + 15 * std::sin(t * 3);
        // Adding up the phase step by step keeps the wave continuous while the pitch changes;
        // computing it as pitch times t would make it jump.
        phase += 2 * kPi * pitch / rate;
        double v = 0;
        for (int harmonic = 1; harmonic <= 5; ++harmonic) {
            v += std::sin(phase * harmonic) / harmonic;
        }
        // The faint hiss is added outside the envelope, so pauses are not completely silent.
        v = v * 0.35 * envelope + (hashNoise(int(i), 2, seed) - 0.5) * 0.02;
        // The clamp bounds the sample to 26000 either way, within the 16-bit range, before it is
        // narrowed.
        put16(uint16_t(int16_t(std::clamp(v, -1.0, 1.0) * 26000)));
    }
    return out;
}

// Drawing takes a few milliseconds; each result is made once per run.
std::optional<std::string> cached(const std::string &key,
                                  const std::function<std::optional<std::string>()> &make) {
    static std::mutex mutex;
    static std::map<std::string, std::optional<std::string>> made;
    // The lock is held while make() runs, so two threads asking for the same key draw it once, and
    // requests for other keys wait meanwhile. make() must not call cached() itself, because this
    // mutex is not recursive.
    std::lock_guard guard(mutex);
    const auto it = made.find(key);
    if (it != made.end()) {
        return it->second;
    }
    // An empty result is stored like any other, so asking again for that key does not run make()
    // again.
    return made.emplace(key, make()).first->second;
}

} // namespace

std::optional<std::string> picture(const std::string &name) {
    // The prefix keeps the kinds apart in the shared map. Capturing `name` by reference works
    // because cached() runs the lambda before it returns and does not keep it.
    return cached("picture:" + name, [&]() -> std::optional<std::string> {
        static const std::map<std::string, std::function<std::string()>> kMakers{
            {"photo-1.bmp", dunes},
            {"photo-2.bmp", wadi},
            {"photo-3.bmp", mountains},
            {"photo-4.bmp", sea},
            {"photo-5.bmp", oldTown},
            {"photo-6.bmp", dusk},
            {"receipt-1.bmp", [] { return receipt(1); }},
            {"receipt-2.bmp", [] { return receipt(2); }},
            {"receipt-3.bmp", [] { return receipt(3); }},
        };
        const auto it = kMakers.find(name);
        if (it == kMakers.end()) {
            return std::nullopt;
        }
        return it->second();
    });
}

std::optional<std::string> avatar(const std::string &name) {
    static constexpr std::string_view kSuffix = ".bmp";
    // The length test must come first, since the subtraction after it would wrap for a shorter
    // name. It also turns away a bare ".bmp".
    if (name.size() <= kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
        return std::nullopt;
    }
    return cached("avatar:" + name, [&]() -> std::optional<std::string> {
        // Only the part before the suffix is hashed, so "a1.bmp" gets the face of key "a1". Any
        // such name has a portrait.
        return portrait(name.substr(0, name.size() - kSuffix.size()));
    });
}

std::optional<std::string> voiceNote(const std::string &name) {
    return cached("voice:" + name, [&]() -> std::optional<std::string> {
        if (name == "voice-1.wav") {
            // The first argument is the length in seconds: 125 gives about 2 MB of samples. The
            // second seeds pitch, pauses and hiss.
            return wav(125, 1);
        }
        if (name == "voice-2.wav") {
            return wav(14, 2);
        }
        if (name == "voice-3.wav") {
            return wav(42, 3);
        }
        return std::nullopt;
    });
}

std::optional<std::string> document(const std::string &name) {
    // Checked before cached(), so other names leave no entry in the map.
    if (name != "receipt-4.pdf") {
        return std::nullopt;
    }
    return cached("document:" + name, []() -> std::optional<std::string> {
        // A minimal PDF: four objects and a cross-reference table of their byte offsets.
        const std::string text = "BT /F1 18 Tf 72 720 Td (Bank transfer receipt) Tj "
                                 "0 -28 Td /F1 12 Tf (Bank Muscat - TRX 482913) Tj "
                                 "0 -18 Td (Amount: 65.000 OMR) Tj ET";
        // Position decides the object number: index k is written as object k + 1, so references
        // such as "5 0 R" break if entries are reordered.
        const std::string objects[] = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        };
        std::string pdf = "%PDF-1.4\n";
        std::vector<size_t> offsets;
        for (size_t k = 0; k < std::size(objects); ++k) {
            // The offset is taken before the object is appended, because the table must point at
            // the start of its "N 0 obj" line.
            offsets.push_back(pdf.size());
            pdf += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
        }
        const size_t xref = pdf.size();
        // The extra entry is number 0, the head of the free list that the format requires.
        pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (const size_t offset : offsets) {
            char line[24];
            // A table entry must be exactly 20 bytes, as readers find entries by position; the
            // space before the newline is part of that.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            pdf += line;
        }
        // The number after startxref is the table's byte position, from which a reader starting at
        // the end of the file finds the objects.
        pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
               " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return pdf;
    });
}

} // namespace palvio::devservice::media_art
