// Pictures that the demo messages and payment proofs point at. They are drawn here (small
// gradients as BMP, which every image loader reads) so the demo needs no files on disk.
#include "route_table.h"

#include <array>
#include <cstdint>
#include <string>

namespace palvio::devservice {

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

void put16(std::string &out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string &out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

struct Colour {
    int r;
    int g;
    int b;
};

// An uncompressed 24-bit BMP: a vertical blend from `top` to `bottom`.
std::string gradientBmp(Colour top, Colour bottom) {
    const uint32_t rowBytes = kWidth * 3; // a multiple of 4, so rows need no padding
    const uint32_t pixelBytes = rowBytes * kHeight;
    std::string out;
    out.reserve(54 + pixelBytes);
    out += "BM";
    put32(out, 54 + pixelBytes);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, kWidth);
    put32(out, kHeight);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, pixelBytes);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = 0; y < kHeight; ++y) { // BMP rows run bottom-up
        const int t = y * 255 / (kHeight - 1);
        const auto mix = [t](int from, int to) {
            return static_cast<char>((from * t + to * (255 - t)) / 255);
        };
        for (int x = 0; x < kWidth; ++x) {
            out.push_back(mix(top.b, bottom.b));
            out.push_back(mix(top.g, bottom.g));
            out.push_back(mix(top.r, bottom.r));
        }
    }
    return out;
}

RouteReply demoPicture(Service &, const RouteRequest &request) {
    struct Picture {
        const char *name;
        Colour top;
        Colour bottom;
    };
    static constexpr std::array kPictures{
        Picture{"photo-1.bmp", {249, 168, 37}, {191, 54, 12}},  // dunes at sunset
        Picture{"photo-2.bmp", {3, 169, 244}, {0, 77, 64}},     // wadi pool
        Picture{"photo-3.bmp", {144, 164, 174}, {62, 39, 35}},  // mountain rock
        Picture{"photo-4.bmp", {128, 222, 234}, {1, 87, 155}},  // sea
        Picture{"photo-5.bmp", {255, 224, 178}, {121, 85, 72}}, // old town
        Picture{"photo-6.bmp", {255, 138, 101}, {74, 20, 140}}, // dusk
        Picture{"receipt-1.bmp", {255, 255, 255}, {224, 224, 224}},
        Picture{"receipt-2.bmp", {250, 250, 250}, {207, 216, 220}},
        Picture{"receipt-3.bmp", {255, 253, 231}, {215, 204, 200}},
    };
    const std::string name = request.param("name");
    for (const auto &picture : kPictures) {
        if (name == picture.name) {
            RouteReply reply;
            reply.body = gradientBmp(picture.top, picture.bottom);
            reply.contentType = "image/bmp";
            return reply;
        }
    }
    return RouteReply::error(404, "Not found");
}

} // namespace

RouteTable mediaRoutes() {
    return {
        {"GET", "/media/demo/:name", Body::None, demoPicture},
    };
}

} // namespace palvio::devservice
