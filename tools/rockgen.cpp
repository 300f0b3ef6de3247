// Draws assets/rocks.png: a seamless strip of a lit, lumpy rock turning on its vertical axis, in light
// neutral greys on a transparent background, so the program can multiply it by a material's colour.
// The strip is made to load fast, since decoding it is most of what the program does at start beyond
// opening a window: one byte per pixel from a palette of greys and coverages, and no compression,
// so decoding is a plain copy instead of an inflate.
// With --icons it draws the same rock, tinted, as the program's icon at each size a desktop asks for.
#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace minaura {

namespace {

constexpr int frameSize = 128;
// At the screen's 12 frames a second, one turn a second; every frame is a texture made at start.
constexpr int frameCount = 12;
constexpr double pi = 3.14159265358979323846;
// Radius of the bounding sphere in pixels: leaves a small margin inside the 64-pixel half frame.
constexpr double boundPixels = 61.0;
// Icons are rendered at each size rather than scaled, so small ones stay sharp.
constexpr int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};
// The colour the program draws its signature material in.
constexpr double iconTint[3] = {0.847, 1.0, 0.0};
constexpr double cameraPitch = 14.0 * pi / 180.0;

struct Vec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
Vec3 Normalize(Vec3 a) { return a * (1.0 / Length(a)); }

// Turns about the vertical (y) axis.
Vec3 RotateY(Vec3 p, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}

double SmoothStep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Polynomial smooth minimum: rounds the edges where two facets meet instead of leaving a crease.
double SmoothMin(double a, double b, double k)
{
    const double h = std::max(k - std::abs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k * 0.25;
}

uint32_t Mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Integer lattice hash with a salt, so every noise layer has its own independent field.
uint32_t Hash(int32_t x, int32_t y, int32_t z, uint32_t salt)
{
    return Mix(salt ^ uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ uint32_t(z) * 0xcb1ab31fu);
}

double UnitFromHash(uint32_t h) { return double(h >> 8) * (1.0 / 16777216.0); }

// Deterministic stream of numbers in [0, 1) for placing the large features.
class Sequence
{
public:
    explicit Sequence(uint32_t salt) : state(salt) {}
    double Next()
    {
        state = Mix(state + 0x9e3779b9u);
        return UnitFromHash(state);
    }
    double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }
    Vec3 Direction()
    {
        const double z = Range(-1.0, 1.0);
        const double a = Range(0.0, 2.0 * pi);
        const double r = std::sqrt(1.0 - z * z);
        return {r * std::cos(a), r * std::sin(a), z};
    }

private:
    uint32_t state;
};

double Fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double Gradient(uint32_t h, double x, double y, double z)
{
    switch (h % 12u)
    {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x + z;
    case 5: return -x + z;
    case 6: return x - z;
    case 7: return -x - z;
    case 8: return y + z;
    case 9: return -y + z;
    case 10: return y - z;
    default: return -y - z;
    }
}

// Gradient noise, roughly in [-1, 1].
double Noise(Vec3 p, uint32_t salt)
{
    const double fx = std::floor(p.x);
    const double fy = std::floor(p.y);
    const double fz = std::floor(p.z);
    const int32_t ix = int32_t(fx);
    const int32_t iy = int32_t(fy);
    const int32_t iz = int32_t(fz);
    const double x = p.x - fx;
    const double y = p.y - fy;
    const double z = p.z - fz;
    double corner[8];
    for (int i = 0; i < 8; ++i)
    {
        const int dx = i & 1;
        const int dy = (i >> 1) & 1;
        const int dz = (i >> 2) & 1;
        corner[i] = Gradient(Hash(ix + dx, iy + dy, iz + dz, salt), x - dx, y - dy, z - dz);
    }
    const double u = Fade(x);
    const double v = Fade(y);
    const double w = Fade(z);
    const double x00 = corner[0] + u * (corner[1] - corner[0]);
    const double x10 = corner[2] + u * (corner[3] - corner[2]);
    const double x01 = corner[4] + u * (corner[5] - corner[4]);
    const double x11 = corner[6] + u * (corner[7] - corner[6]);
    const double y0 = x00 + v * (x10 - x00);
    const double y1 = x01 + v * (x11 - x01);
    return y0 + w * (y1 - y0);
}

// Octaves of noise; the lacunarity is not exactly 2 so the octaves' lattices never line up.
double Fbm(Vec3 p, int octaves, uint32_t salt)
{
    double sum = 0.0;
    double amplitude = 1.0;
    double norm = 0.0;
    for (int i = 0; i < octaves; ++i)
    {
        sum += amplitude * Noise(p, salt + uint32_t(i) * 0x51edu);
        norm += amplitude;
        amplitude *= 0.5;
        p = p * 2.07;
    }
    return sum / norm;
}

// Pits with a slight raised rim, scattered on a jittered lattice; some cells stay empty.
struct Pits
{
    double height = 0.0; // Radial displacement.
    double floor = 0.0;  // 0 outside a pit, up to 1 at its bottom.
};

// depthRatio is the pit depth as a fraction of its radius, whatever the lattice frequency.
Pits PitField(Vec3 direction, double frequency, double density, double depthRatio, uint32_t salt)
{
    Pits pits;
    const Vec3 p = direction * frequency;
    const int32_t ix = int32_t(std::floor(p.x));
    const int32_t iy = int32_t(std::floor(p.y));
    const int32_t iz = int32_t(std::floor(p.z));
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int32_t cx = ix + dx;
                const int32_t cy = iy + dy;
                const int32_t cz = iz + dz;
                const uint32_t h = Hash(cx, cy, cz, salt);
                if (UnitFromHash(h) > density)
                    continue;
                const Vec3 centre = {cx + UnitFromHash(Mix(h + 1u)), cy + UnitFromHash(Mix(h + 2u)),
                                     cz + UnitFromHash(Mix(h + 3u))};
                const double radius = 0.2 + 0.22 * UnitFromHash(Mix(h + 4u));
                const double s = Length(p - centre) / radius;
                if (s >= 2.0)
                    continue;
                const double bowl = std::max(0.0, 1.0 - s * s);
                const double rim = std::exp(-((s - 1.05) / 0.28) * ((s - 1.05) / 0.28));
                const double scale = depthRatio * radius / frequency;
                pits.height += scale * (0.3 * rim - bowl * bowl);
                pits.floor = std::max(pits.floor, bowl);
            }
    return pits;
}

// The rock in its own frame: a star-shaped solid given by its radius along each unit direction.
// The radius is costly to evaluate, so it is sampled once onto a cube map and interpolated after.
class Rock
{
public:
    Rock()
    {
        Sequence sequence(0x726f636bu);
        for (Lobe& lobe : lobes)
        {
            lobe.direction = sequence.Direction();
            lobe.amount = sequence.Range(-0.14, 0.20);
            lobe.width = sequence.Range(0.15, 0.40);
        }
        for (Facet& facet : facets)
        {
            facet.normal = sequence.Direction();
            facet.distance = BumpyRadius(facet.normal) * sequence.Range(0.76, 0.92);
        }
        BuildTable();
    }

    // Encloses the whole surface: bilinear interpolation never exceeds the largest sample.
    double Bound() const { return bound; }

    double Radius(Vec3 direction) const
    {
        int axis = 0;
        if (std::abs(direction.y) > std::abs(Component(direction, axis)))
            axis = 1;
        if (std::abs(direction.z) > std::abs(Component(direction, axis)))
            axis = 2;
        const double major = Component(direction, axis);
        const int face = axis * 2 + (major < 0.0 ? 1 : 0);
        const double s = Component(direction, (axis + 1) % 3) / std::abs(major);
        const double t = Component(direction, (axis + 2) % 3) / std::abs(major);
        const double fs = (s + 1.0) * 0.5 * tableSize;
        const double ft = (t + 1.0) * 0.5 * tableSize;
        const int i = std::clamp(int(fs), 0, tableSize - 1);
        const int j = std::clamp(int(ft), 0, tableSize - 1);
        const double a = fs - i;
        const double b = ft - j;
        const double* row0 = &table[(face * (tableSize + 1) + j) * (tableSize + 1)];
        const double* row1 = row0 + (tableSize + 1);
        const double r0 = row0[i] + a * (row0[i + 1] - row0[i]);
        const double r1 = row1[i] + a * (row1[i + 1] - row1[i]);
        return r0 + b * (r1 - r0);
    }

    // Signed radial distance: negative inside.
    double Field(Vec3 p) const
    {
        const double length = Length(p);
        return length - Radius(p * (1.0 / length));
    }

    Vec3 Normal(Vec3 p) const
    {
        // Tetrahedral differences: four samples instead of six.
        constexpr double e = 0.004;
        const Vec3 a = {1.0, -1.0, -1.0};
        const Vec3 b = {-1.0, -1.0, 1.0};
        const Vec3 c = {-1.0, 1.0, -1.0};
        const Vec3 d = {1.0, 1.0, 1.0};
        const Vec3 g = a * Field(p + a * e) + b * Field(p + b * e) + c * Field(p + c * e) + d * Field(p + d * e);
        return Normalize(g);
    }

    // Surface brightness before lighting: mottling, dark flecks, light grains and darker pit floors.
    double Albedo(Vec3 direction) const
    {
        double albedo = 0.86 + 0.07 * Fbm(direction * 2.4, 3, 0x2001u);
        const double fleck = Noise(direction * 38.0, 0x2002u);
        albedo -= 0.22 * SmoothStep(0.30, 0.55, fleck);
        albedo += 0.07 * SmoothStep(0.35, 0.60, -fleck);
        const double fine = Noise(direction * 90.0, 0x2003u);
        albedo -= 0.10 * SmoothStep(0.25, 0.60, fine);
        const Pits large = LargePits(direction);
        const Pits small = SmallPits(direction);
        albedo -= 0.10 * std::max(large.floor, small.floor);
        return albedo;
    }

    // Crevices below the coarse form get less ambient light.
    double Occlusion(Vec3 direction) const
    {
        return std::clamp(1.0 + 4.0 * (Radius(direction) - CoarseRadius(direction)), 0.7, 1.1);
    }

private:
    static constexpr int tableSize = 512;

    struct Lobe
    {
        Vec3 direction;
        double amount = 0.0;
        double width = 0.0;
    };
    struct Facet
    {
        Vec3 normal;
        double distance = 0.0;
    };

    static double Component(Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

    static Pits LargePits(Vec3 direction) { return PitField(direction, 4.5, 0.40, 0.35, 0x1003u); }
    static Pits SmallPits(Vec3 direction) { return PitField(direction, 11.0, 0.50, 0.35, 0x1004u); }

    double BumpyRadius(Vec3 direction) const
    {
        // A tilted ellipsoid, so the outline widens and narrows as it turns.
        const Vec3 d = RotateY(direction, 0.5);
        const double ex = d.x / 1.18;
        const double ey = (d.y + 0.15 * d.x) / 0.86;
        const double ez = d.z / 0.96;
        double radius = 1.0 / std::sqrt(ex * ex + ey * ey + ez * ez);
        double bumps = 1.0;
        for (const Lobe& lobe : lobes)
            bumps += lobe.amount * std::exp((Dot(lobe.direction, direction) - 1.0) / lobe.width);
        const double swell = 0.10 * Noise(direction * 1.7, 0x3001u) + 0.04 * Noise(direction * 3.6, 0x3002u);
        return radius * bumps * (1.0 + swell);
    }

    // Large scale form only: the elongated body, its lobes and the flat chipped faces.
    double CoarseRadius(Vec3 direction) const
    {
        double radius = BumpyRadius(direction);
        for (const Facet& facet : facets)
        {
            const double facing = Dot(facet.normal, direction);
            if (facing > 0.05)
                radius = SmoothMin(radius, facet.distance / facing, 0.05);
        }
        return radius;
    }

    // Coarse form plus grain, faint ridges and pits.
    double ExactRadius(Vec3 direction) const
    {
        const double grain = 0.030 * Fbm(direction * 3.2, 5, 0x1001u);
        const double ridge = 0.012 * (0.5 - std::abs(Noise(direction * 7.0, 0x1002u)));
        return CoarseRadius(direction) + grain + ridge + LargePits(direction).height + SmallPits(direction).height;
    }

    // Grid vertices lie on the face edges, so neighbouring faces share their border samples exactly.
    void BuildTable()
    {
        constexpr int side = tableSize + 1;
        table.assign(std::size_t(6) * side * side, 0.0);
        const unsigned threadCount = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> threads;
        for (unsigned worker = 0; worker < threadCount; ++worker)
            threads.emplace_back([this, worker, threadCount] {
                for (int row = int(worker); row < 6 * side; row += int(threadCount))
                {
                    const int face = row / side;
                    const int j = row % side;
                    const int axis = face / 2;
                    const double sign = face % 2 == 0 ? 1.0 : -1.0;
                    for (int i = 0; i < side; ++i)
                    {
                        double c[3];
                        c[axis] = sign;
                        c[(axis + 1) % 3] = -1.0 + 2.0 * i / tableSize;
                        c[(axis + 2) % 3] = -1.0 + 2.0 * j / tableSize;
                        table[std::size_t(row) * side + i] = ExactRadius(Normalize({c[0], c[1], c[2]}));
                    }
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        bound = *std::max_element(table.begin(), table.end()) * 1.001;
    }

    Lobe lobes[8];
    Facet facets[10];
    std::vector<double> table;
    double bound = 1.0;
};

struct Sample
{
    bool hit = false;
    double value = 0.0;
};

struct Scene
{
    const Rock& rock;
    Vec3 right;
    Vec3 up;
    Vec3 forward;
    Vec3 light;
    Vec3 fill;
    double pixelWorld;
    int size;
};

// Casts one orthographic ray through the rock turned by angle, returning its shaded brightness.
Sample Trace(const Scene& scene, double u, double v, double angle)
{
    const Rock& rock = scene.rock;
    const double bound = rock.Bound();
    const Vec3 worldOrigin = scene.right * u + scene.up * v - scene.forward * (bound + 1.0);
    // The rock turns by +angle, so the ray is turned by -angle into the rock's frame.
    const Vec3 origin = RotateY(worldOrigin, -angle);
    const Vec3 direction = RotateY(scene.forward, -angle);

    const double b = Dot(origin, direction);
    const double c = Dot(origin, origin) - bound * bound;
    const double disc = b * b - c;
    if (disc <= 0.0)
        return {};
    const double tExit = -b + std::sqrt(disc);
    double t = -b - std::sqrt(disc);

    // March with steps no longer than the radial gap allows, then bisect the crossing.
    double previousT = t;
    double field = rock.Field(origin + direction * t);
    while (field > 0.0)
    {
        previousT = t;
        t += std::clamp(field * 0.6, 0.004, 0.05);
        if (t >= tExit)
            return {};
        field = rock.Field(origin + direction * t);
    }
    double lo = previousT;
    double hi = t;
    for (int i = 0; i < 10; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if (rock.Field(origin + direction * mid) > 0.0)
            lo = mid;
        else
            hi = mid;
    }
    const Vec3 p = origin + direction * hi;
    const Vec3 surface = Normalize(p);

    // Light in the rock's frame so it stays fixed in the world while the rock turns.
    const Vec3 normal = rock.Normal(p);
    const Vec3 light = RotateY(scene.light, -angle);
    const Vec3 view = direction * -1.0;
    const Vec3 halfway = Normalize(light + view);
    const Vec3 worldNormal = RotateY(normal, angle);

    const double diffuse = std::max(0.0, Dot(normal, light));
    // A faint fill from the lower right keeps the form readable on the shadowed side.
    const double fill = 0.12 * std::max(0.0, Dot(worldNormal, scene.fill));
    const double sky = 0.75 + 0.25 * worldNormal.y;
    const double ambient = 0.26 * sky * rock.Occlusion(surface);
    const double highlight = 0.10 * std::pow(std::max(0.0, Dot(normal, halfway)), 28.0);
    const double value = rock.Albedo(surface) * (ambient + 0.82 * diffuse + fill) + highlight;
    return {true, value};
}

struct Pixel
{
    double coverage = 0.0;
    double value = 0.0;
};

Pixel ShadePixel(const Scene& scene, int px, int py, double angle, int grid)
{
    int hits = 0;
    double sum = 0.0;
    for (int sy = 0; sy < grid; ++sy)
        for (int sx = 0; sx < grid; ++sx)
        {
            const double x = px + (sx + 0.5) / grid;
            const double y = py + (sy + 0.5) / grid;
            const double u = (x - scene.size * 0.5) * scene.pixelWorld;
            const double v = (scene.size * 0.5 - y) * scene.pixelWorld;
            const Sample sample = Trace(scene, u, v, angle);
            if (sample.hit)
            {
                ++hits;
                sum += sample.value;
            }
        }
    Pixel pixel;
    pixel.coverage = double(hits) / (grid * grid);
    pixel.value = hits > 0 ? sum / hits : 0.0;
    return pixel;
}

// 2x2 samples everywhere, then 4x4 wherever the outline passes nearby.
void RenderFrame(const Scene& scene, int frame, std::vector<Pixel>& frameOut)
{
    const double angle = 2.0 * pi * frame / frameCount;
    const int size = scene.size;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
            frameOut[py * size + px] = ShadePixel(scene, px, py, angle, 2);

    std::vector<bool> edge(size * size, false);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
        {
            const double own = frameOut[py * size + px].coverage;
            bool mixed = own > 0.0 && own < 1.0;
            for (int dy = -1; dy <= 1 && !mixed; ++dy)
                for (int dx = -1; dx <= 1 && !mixed; ++dx)
                {
                    const int nx = std::clamp(px + dx, 0, size - 1);
                    const int ny = std::clamp(py + dy, 0, size - 1);
                    mixed = frameOut[ny * size + nx].coverage != own;
                }
            edge[py * size + px] = mixed;
        }
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
            if (edge[py * size + px])
                frameOut[py * size + px] = ShadePixel(scene, px, py, angle, 4);
}

uint32_t Crc32(const uint8_t* bytes, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBigEndian(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

struct Rgba
{
    uint8_t r, g, b, a;
};

// An 8-bit palette PNG whose image data is one zlib stream of stored (uncompressed) blocks, every
// row with filter type 0.
bool WriteStoredPng(const char* path, const std::vector<uint8_t>& indices, const std::vector<Rgba>& palette,
                    int width, int height)
{
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = indices.begin() + std::ptrdiff_t(y) * width;
        raw.insert(raw.end(), row, row + width);
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(uint8_t(n));
        zlib.push_back(uint8_t(n >> 8));
        zlib.push_back(uint8_t(~n));
        zlib.push_back(uint8_t(~n >> 8));
        zlib.insert(zlib.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
        if (last)
            break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    PutBigEndian(zlib, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header, uint32_t(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});
    std::vector<uint8_t> colours;
    std::vector<uint8_t> alphas;
    for (const Rgba& c : palette) {
        colours.insert(colours.end(), {c.r, c.g, c.b});
        alphas.push_back(c.a);
    }
    PutChunk(png, "IHDR", header);
    PutChunk(png, "PLTE", colours);
    PutChunk(png, "tRNS", alphas);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

// Brightness maps into light greys, so the tint multiplied on top stays vivid.
constexpr int darkestGrey = 122;
constexpr int greyLevels = 129;

int ToGrey(double value)
{
    return darkestGrey + int(std::lround((greyLevels - 1) * std::clamp(value, 0.0, 1.0)));
}

// Entry 0 is transparent, then every grey fully covered, then the outline's partly covered pixels
// in coarser steps of grey and coverage. Colours are multiplied by coverage, as a blend onto
// transparent black gives them, so the outline fades to dark rather than to a light fringe.
constexpr int edgeCoverages = 14;
constexpr int edgeGreys = 8;

std::vector<Rgba> Palette()
{
    std::vector<Rgba> palette = {{0, 0, 0, 0}};
    for (int i = 0; i < greyLevels; ++i)
        palette.push_back({uint8_t(darkestGrey + i), uint8_t(darkestGrey + i), uint8_t(darkestGrey + i), 255});
    for (int k = 1; k <= edgeCoverages; ++k)
        for (int j = 0; j < edgeGreys; ++j) {
            const int alpha = k * 255 / (edgeCoverages + 1);
            const int grey = darkestGrey + j * (greyLevels - 1) / (edgeGreys - 1);
            const auto multiplied = uint8_t((grey * alpha + 127) / 255);
            palette.push_back({multiplied, multiplied, multiplied, uint8_t(alpha)});
        }
    return palette;
}

uint8_t PaletteIndex(const Pixel& pixel)
{
    if (pixel.coverage <= 0.0)
        return 0;
    const int grey = ToGrey(pixel.value);
    if (pixel.coverage >= 1.0)
        return uint8_t(1 + grey - darkestGrey);
    const int k = std::clamp(int(std::lround(pixel.coverage * (edgeCoverages + 1))), 1, edgeCoverages);
    const int j = int(std::lround(double(grey - darkestGrey) * (edgeGreys - 1) / (greyLevels - 1)));
    return uint8_t(1 + greyLevels + (k - 1) * edgeGreys + j);
}

Scene MakeScene(const Rock& rock, int size)
{
    const Vec3 forward = {0.0, -std::sin(cameraPitch), -std::cos(cameraPitch)};
    return {rock,
            {1.0, 0.0, 0.0},
            {0.0, std::cos(cameraPitch), -std::sin(cameraPitch)},
            forward,
            Normalize({-0.72, 0.62, 0.32}),
            Normalize({0.7, -0.35, 0.45}),
            rock.Bound() / (boundPixels * size / frameSize),
            size};
}

// Writes one frame's pixels into an RGBA32 surface of its size, multiplied by tint.
void WritePixels(SDL_Surface* surface, const std::vector<Pixel>& pixels, int size, const double tint[3])
{
    auto* bytes = static_cast<uint8_t*>(surface->pixels);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
        {
            const Pixel& pixel = pixels[py * size + px];
            uint8_t* out = bytes + py * surface->pitch + px * 4;
            const uint8_t alpha = uint8_t(std::lround(pixel.coverage * 255.0));
            // Fully transparent pixels stay black so nothing leaks through filtering.
            const uint8_t grey = alpha > 0 ? ToGrey(pixel.value) : 0;
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(std::lround(grey * tint[c]));
            out[3] = alpha;
        }
}

bool Save(SDL_Surface* surface, const char* path)
{
    const bool saved = IMG_SavePNG(surface, path);
    if (!saved)
        std::fprintf(stderr, "rockgen: cannot write %s: %s\n", path, SDL_GetError());
    SDL_DestroySurface(surface);
    return saved;
}

int RenderStrip(const char* path)
{
    const Rock rock;
    const Scene scene = MakeScene(rock, frameSize);

    std::vector<std::vector<Pixel>> frames(frameCount, std::vector<Pixel>(frameSize * frameSize));
    const unsigned threadCount = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int frame = int(t); frame < frameCount; frame += int(threadCount))
                RenderFrame(scene, frame, frames[frame]);
        });
    for (std::thread& thread : threads)
        thread.join();

    const int width = frameSize * frameCount;
    std::vector<uint8_t> indices(size_t(width) * frameSize);
    for (int frame = 0; frame < frameCount; ++frame)
        for (int py = 0; py < frameSize; ++py)
            for (int px = 0; px < frameSize; ++px)
                indices[size_t(py) * width + size_t(frame * frameSize + px)] =
                    PaletteIndex(frames[frame][py * frameSize + px]);

    if (!WriteStoredPng(path, indices, Palette(), width, frameSize))
    {
        std::fprintf(stderr, "rockgen: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

// The strip's first frame, tinted, as minaura-N.png for every icon size in folder.
int RenderIcons(const std::string& folder)
{
    const Rock rock;
    bool saved = true;
    for (int size : iconSizes)
    {
        std::vector<Pixel> pixels(std::size_t(size) * size);
        RenderFrame(MakeScene(rock, size), 0, pixels);
        SDL_Surface* surface = SDL_CreateSurface(size, size, SDL_PIXELFORMAT_RGBA32);
        if (!surface)
        {
            std::fprintf(stderr, "rockgen: cannot create the image: %s\n", SDL_GetError());
            return 1;
        }
        WritePixels(surface, pixels, size, iconTint);
        const std::string path = folder + "/minaura-" + std::to_string(size) + ".png";
        saved = Save(surface, path.c_str()) && saved;
    }
    return saved ? 0 : 1;
}

int Run(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--icons")
        return RenderIcons(argv[2]);
    if (argc == 2)
        return RenderStrip(argv[1]);
    std::fprintf(stderr, "usage: rockgen OUTPUT.png | rockgen --icons FOLDER\n");
    return 2;
}

} // namespace

} // namespace minaura

int main(int argc, char** argv)
{
    return minaura::Run(argc, argv);
}
