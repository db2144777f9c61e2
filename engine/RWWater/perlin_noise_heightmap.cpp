/*
 * Builds a square map of water heights by summing octaves of smoothed lattice noise that change
 * with time. Init settles the resolution, the octaves and their lookup tables, then runs Update
 * for time 0; later calls of Update move the water on. Update holds four noise frames per octave
 * in time order, fills them through buildFrame and blends them for a height through valueAt.
 * UpdateTexture hands the finished heights to the texture in the format that the two format checks
 * select, so it belongs after Update.
 */
#include "engine/RWWater/perlin_noise_heightmap.h"

#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using mv2::water::WaterFailure;

namespace {

// The frame time of a real time: its whole part. Below zero the whole unit below is
// taken, so that the blend weight between frames stays within 0..1.
int wholeTime(float t) { return mv2::water::truncToInt(t < 0 ? std::floor(t) : std::trunc(t)); }

}  // namespace

bool cPerlinNoiseHeightmap::Init(int resolution, float persistence, int octaveCount, int gridSize, bool squared) {
    // The old state goes first, so that an Init that finds no octave leaves empty heights, which
    // Update and UpdateTexture refuse.
    octaves_.clear();
    heights_.clear();
    texture_.release();
    n_ = -1;

    const int n = mv2::water::powerOfTwoAtLeast(resolution, 2, mv2::water::kMaxHeightmapResolution);
    gridSize_ = gridSize <= 0 ? 2 : gridSize;
    persistence_ = persistence < 0 ? 0 : persistence;
    // The base frequency is the number of lattice cells per height: a grid size of 2 gives 0.02,
    // and one above 100 is held at 1, where the first octave alone fits.
    baseFrequency_ = static_cast<float>(gridSize_) * 0.01f;
    if (baseFrequency_ > 1) baseFrequency_ = 1;
    if (baseFrequency_ <= 0) baseFrequency_ = 0.01f;
    squared_ = squared;

    const int requested = octaveCount <= 0 ? 1 : octaveCount;
    for (int o = 0; o < requested; ++o) {
        const double frequency = std::ldexp(1.0, o);
        // An octave whose lattice would be finer than the heights is left out with those after it.
        // The resolution cancels out: at 0.02 the sixth octave gives 0.02 x 32 = 0.64 and stays,
        // the seventh gives 1.28 and ends the loop.
        if (n * static_cast<double>(baseFrequency_) * frequency > n) break;
        Octave octave;
        octave.frequency = static_cast<float>(frequency);
        octave.amplitude = o == 0 ? 1.0f : static_cast<float>(std::pow(persistence_, o));
        // Whole lattice points per side: 256 heights at 0.02 give 5.12, so 5 for the first octave
        // and 10 for the second. A tiny map can give 0 (2 x 0.02 = 0.04), a case that valueAt
        // answers by itself.
        octave.size = mv2::water::truncToInt(n * frequency * baseFrequency_);
        octaves_.push_back(std::move(octave));
    }
    if (octaves_.empty()) return WaterFailure("no octave fits the resolution");

    n_ = n;
    heights_.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0f);
    totalAmplitude_ = 0;
    // Update divides by this sum. The first amplitude is 1 and the persistence is not negative, so
    // the sum is at least 1; three octaves at persistence 0.5 give 1.75.
    for (const Octave& octave : octaves_) totalAmplitude_ += octave.amplitude;
    for (int j = 0; j < kTableSize; ++j) {
        const float x = static_cast<float>(j) / kTableSize;
        squares_[static_cast<std::size_t>(j)] = x * x;
        cubes_[static_cast<std::size_t>(j)] = x * x * x;
    }
    // Must be set before the Update below, which then fills all four frames instead of rotating
    // frames that hold no noise yet.
    firstUpdate_ = true;
    for (Octave& octave : octaves_) {
        // One border line before the lattice and three after it: smoothing reads up to two lines
        // past the point it writes, and it writes up to line size + 1.
        const std::size_t side = static_cast<std::size_t>(octave.size) + 4;
        for (int f = 0; f < 4; ++f) {
            octave.raw[static_cast<std::size_t>(f)].assign(side * side, 0.0f);
            octave.smooth[static_cast<std::size_t>(f)].assign(side * side, 0.0f);
        }
        // The lattice position of height row r is r x f x q with q = trunc(M) / M, M = N x f:
        // its whole part picks the cell, the rest weights the cell's corners.
        const double f = octave.frequency * static_cast<double>(baseFrequency_);
        const double m = n * f;
        // Shrinks the step so that the n rows span a whole number of cells and the map tiles. With
        // n = 256 and M = 5.12, q is 5 / 5.12, so row 128 lies at 2.5 (cell 2, weight 0.5) and row
        // 256 would lie at 5, which is point 0 again. The cell therefore stays below the lattice
        // size.
        const double q = std::trunc(m) / m;
        octave.cell.resize(static_cast<std::size_t>(n));
        octave.weight.resize(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            const double position = r * f * q;
            octave.cell[static_cast<std::size_t>(r)] = static_cast<int>(position);
            octave.weight[static_cast<std::size_t>(r)] = static_cast<float>(position - std::trunc(position));
        }
    }
    if (!Update(0)) return WaterFailure("the first update failed");
    return true;
}

// Fills one frame from the lattice position and the whole time alone, so the same time gives the
// same noise again. The buffers keep their size, and the lattice is written before its border, the
// border before the smoothing that reads it.
void cPerlinNoiseHeightmap::buildFrame(Octave& octave, int frame, int time) const {
    const int size = octave.size;
    const int side = size + 4;
    std::vector<float>& raw = octave.raw[static_cast<std::size_t>(frame)];
    std::vector<float>& smooth = octave.smooth[static_cast<std::size_t>(frame)];
    const auto at = [side](int row, int column) {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(side) + static_cast<std::size_t>(column);
    };
    // Lattice noise, in 32-bit wrap-around arithmetic.
    for (int j = 1; j <= size; ++j)
        for (int k = 1; k <= size; ++k) {
            const std::uint32_t n = static_cast<std::uint32_t>(j - 1) + 57u * static_cast<std::uint32_t>(k - 1) +
                                    131u * static_cast<std::uint32_t>(time);
            const std::uint32_t m = (n << 13) ^ n;
            const std::uint32_t v = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
            // The masked value runs from 0 to 2^31 - 1, so this maps it to 1 down to 0; 2^30 gives
            // (2 - 1) / 2 = 0.5.
            raw[at(j, k)] = (2.0f - static_cast<float>(v) / 1073741824.0f) / 2.0f;
        }
    // The border wrapped, so that the lattice tiles with period `size`.
    for (int d = 0; d < side; ++d) {
        // For a lattice of fewer than 3 points the source columns 2 and 3 are border columns
        // themselves, filled by the lines just before, so the order of these copies matters.
        raw[at(d, 0)] = raw[at(d, size)];
        raw[at(d, size + 1)] = raw[at(d, 1)];
        raw[at(d, size + 2)] = raw[at(d, 2)];
        raw[at(d, size + 3)] = raw[at(d, 3)];
        raw[at(0, d)] = raw[at(size, d)];
        raw[at(size + 1, d)] = raw[at(1, d)];
        raw[at(size + 2, d)] = raw[at(2, d)];
        raw[at(size + 3, d)] = raw[at(3, d)];
    }
    // The loop visits this corner first, when the two cells it copies from do not yet hold this
    // frame's values, so it is set again from the lattice.
    raw[at(0, 0)] = raw[at(size, size)];
    for (int j = 0; j <= size + 1; ++j)
        for (int k = 0; k <= size + 1; ++k) {
            // Smoothed cell (j, k) is centred on raw point (j + 1, k + 1), so cell 0 stands for
            // the first lattice point. The weights 1/4, 4 x 1/8 and 4 x 1/16 add up to 1, which
            // keeps the values within 0..1.
            const float centre = raw[at(j + 1, k + 1)];
            const float edges = raw[at(j, k + 1)] + raw[at(j + 2, k + 1)] + raw[at(j + 1, k)] + raw[at(j + 1, k + 2)];
            const float corners = raw[at(j, k)] + raw[at(j, k + 2)] + raw[at(j + 2, k)] + raw[at(j + 2, k + 2)];
            smooth[at(j, k)] = centre / 4 + edges / 8 + corners / 16;
        }
}

float cPerlinNoiseHeightmap::valueAt(const Octave& octave, int row, int column, float x, float x2, float x3) const {
    // A lattice of no points has no noise to interpolate: it stands at the middle of
    // the noise's range, so the heights keep theirs.
    if (octave.size == 0) return 0.5f;
    const int side = octave.size + 4;
    const int ir = octave.cell[static_cast<std::size_t>(row)];
    const int ic = octave.cell[static_cast<std::size_t>(column)];
    const float gr = octave.weight[static_cast<std::size_t>(row)];
    const float gc = octave.weight[static_cast<std::size_t>(column)];
    const std::size_t at = static_cast<std::size_t>(ir) * static_cast<std::size_t>(side) + static_cast<std::size_t>(ic);
    const std::size_t down = static_cast<std::size_t>(side);
    float p[4];
    for (std::size_t f = 0; f < 4; ++f) {
        const std::vector<float>& s = octave.smooth[f];
        p[f] = s[at] * (1 - gr) * (1 - gc) + s[at + down] * gr * (1 - gc) + s[at + 1] * (1 - gr) * gc +
               s[at + down + 1] * gr * gc;
    }
    // A cubic that runs from frame 1 at x = 0 to frame 2 at x = 1, with frames 0 and 3 shaping the
    // slopes. Frames of 0.2, 0.4, 0.8 and 0.6 give a = 0, b = -0.2 and c = 0.6, hence 0.65 at x =
    // 0.5.
    const float a = (p[3] - p[2]) - (p[0] - p[1]);
    const float b = (p[0] - p[1]) - a;
    const float c = p[2] - p[0];
    return a * x3 + b * x2 + c * x + p[1];
}

bool cPerlinNoiseHeightmap::Update(float time) {
    if (heights_.empty() || octaves_.empty()) return WaterFailure("the heightmap was not set up");
    for (const Octave& octave : octaves_)
        if (octave.raw[0].empty()) return WaterFailure("an octave has no frames");

    const int whole = wholeTime(time);
    if (firstUpdate_) {
        time_ = whole;
        for (Octave& octave : octaves_)
            for (int f = 0; f < 4; ++f) buildFrame(octave, f, wholeTime(static_cast<float>(f) + time));
        firstUpdate_ = false;
    } else {
        if (whole != time_) {
            time_ = whole;
            for (Octave& octave : octaves_) {
                // Suits a whole time that has grown by one: going from 4 to 5, the frames of 5, 6
                // and 7 move to slots 0 to 2, and the oldest buffers land in slot 3 to be refilled
                // for 8. Raw and smoothed frames must turn together.
                std::rotate(octave.raw.begin(), octave.raw.begin() + 1, octave.raw.end());
                std::rotate(octave.smooth.begin(), octave.smooth.begin() + 1, octave.smooth.end());
            }
        }
        for (Octave& octave : octaves_) buildFrame(octave, 3, wholeTime(3.0f + time));
    }

    const float x = time - static_cast<float>(whole);
    // x lies within 0..1 and the tables have 1000 entries, so x = 0.5 reads entry 499, whose
    // square is 0.249001. The clamp keeps the index inside the tables.
    const std::size_t table = static_cast<std::size_t>(std::clamp(mv2::water::truncToInt(x * 999.0), 0, 999));
    const float x2 = squares_[table], x3 = cubes_[table];
    const auto n = static_cast<std::size_t>(n_);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c) {
            float sum = 0;
            for (const Octave& octave : octaves_)
                sum += octave.amplitude * valueAt(octave, static_cast<int>(r), static_cast<int>(c), x, x2, x3);
            if (squared_) sum *= sum;
            // The cubic can overshoot its frames: values of 0, 1, 1, 0 give 1.25 halfway, so the
            // top is cut at 1.
            heights_[r * n + c] = std::min(sum / totalAmplitude_, 1.0f);
        }
    return true;
}

bool cPerlinNoiseHeightmap::UpdateTexture(mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    if (heights_.empty()) return WaterFailure("no heights");
    return texture_.write(heights_, n_, format_);
}

bool cPerlinNoiseHeightmap::CheckIntegerFormat(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    if (!mv2::water::integerFormatUsable(direct3d, device)) return WaterFailure("no 8-bit texture format");
    format_ = mv2::water::D3DFormat::A8R8G8B8;
    // The texture made in the earlier format is dropped, and UpdateTexture has to run again to
    // fill one in the new format.
    texture_.release();
    return true;
}

bool cPerlinNoiseHeightmap::CheckFloatFormat(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    const auto format = mv2::water::floatFormatUsable(direct3d, device);
    if (!format) return WaterFailure("the device has no float texture format");
    format_ = *format;
    texture_.release();
    return true;
}

cWaterConfig& cPerlinNoiseHeightmap::GetDescription(cWaterConfig& record) const {
    // Records what Init settled on, not what was asked for: at grid size 2 a request for 8 octaves
    // is written down as 6.
    record.heightmapType = mv2::water::kHeightmapPerlin;
    record.integerHeightmapTextureFormat = format_ == mv2::water::D3DFormat::A8R8G8B8;
    record.heightmapResolution = n_;
    record.heightmapGridSize = gridSize_;
    record.perlinOctaveCount = static_cast<int>(octaves_.size());
    record.perlinSquaredHeight = squared_;
    record.perlinPersistence = persistence_;
    return record;
}
