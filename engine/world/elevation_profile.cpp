#include "engine/core/mv2_game.h"
#include "engine/world/ei2d.h"
#include "engine/world/elevation_ground.h"
#include "engine/world/hud.h"
#include "engine/world/render_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int kWindow = 200;           // samples the strip shows at once
constexpr float kMileSpacing = 26.4f;  // feet between samples on a course of a mile or more
constexpr float kProbeAbove = 100;     // the first probe starts this far above the world's top
constexpr float kProbeLength = 9000;
constexpr int kMostSurfaces = 64;  // surfaces looked at under one point

bool kardosaMode() {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    return global && global->KardosaMode;
}

// Every surface under a point, from the top down: each hit is followed by another
// probe from a foot below it.
std::vector<float> surfacesUnder(const EIGroundProbe& ground, float x, float z) {
    std::vector<float> heights;
    float from = ground.WorldTop() + kProbeAbove;
    while (heights.size() < kMostSurfaces) {
        const std::optional<float> hit = ground.FirstSurfaceBelow(x, z, from, kProbeLength);
        if (!hit || !(*hit < from)) break;
        heights.push_back(*hit);
        from = *hit - 1;
    }
    return heights;
}

// The ground under each control point. The top surface is taken, unless a lower one
// continues the road: from the third point on, one within a quarter of the step
// between the two points before (1.25 ft before that) of the last point's height, so
// the profile follows a road under a bridge rather than the bridge.
std::vector<mv2::scene::V3d> groundUnder(const mv2::scene::Spline& spline, const EIGroundProbe* ground) {
    std::vector<mv2::scene::V3d> points = spline.controlPoints();
    for (std::size_t i = 0; i < points.size(); ++i) {
        mv2::scene::V3d& p = points[i];
        const std::vector<float> surfaces = ground ? surfacesUnder(*ground, p.x, p.z) : std::vector<float>{};
        if (surfaces.empty()) {
            if (i > 0) p.y = points[i - 1].y;
            continue;
        }
        float height = surfaces.front();
        if (i > 0) {
            const float previous = points[i - 1].y;
            const float reach =
                i >= 2 ? 0.25f * mv2::scene::length(spline.controlPoints()[i - 1] - spline.controlPoints()[i - 2])
                       : 1.25f;
            for (std::size_t s = 1; s < surfaces.size(); ++s)
                if (std::fabs(surfaces[s] - previous) < reach) height = surfaces[s];
        }
        p.y = height;
    }
    return points;
}

// The same course line: the profile built along one fits the other.
bool sameCourse(const mv2::scene::Spline& a, const mv2::scene::Spline& b) {
    return a.type() == b.type() && a.controlPoints() == b.controlPoints();
}

}  // namespace

void EI2D::BuildElevationProfile(const mv2::scene::Spline* spline, float length, const EIGroundProbe* ground) {
    const bool known = spline && profileSourceSpline && sameCourse(*spline, *profileSourceSpline);
    if (known && length > 0) return;
    if (length > 0) profileLength = length;
    profileFirst = 0;
    if (spline && !known) profileSourceSpline = std::make_unique<mv2::scene::Spline>(*spline);
    const bool kardosa = kardosaMode();
    const int rasterWidth = camera && camera->raster ? camera->raster->width() : screenWidth;
    profileWidth = static_cast<float>(kardosa ? rasterWidth * 249 / 400 : screenWidth) - profileLeft - 10;
    if (profileLeft == 0) {
        // Built once the strip has its place on the screen.
        if (spline) {
            ownedProfileSpline.reset();
            ownsProfileSpline = false;
            profileSpline = profileSourceSpline.get();
            profileSamples.clear();
            profileSampleCount = 0;
        }
        return;
    }
    const mv2::scene::Spline* source = profileSourceSpline.get();
    if (!source) return;

    std::unique_ptr<mv2::scene::Spline> built =
        mv2::scene::Spline::create(source->type(), groundUnder(*source, ground));
    ownedProfileSpline = std::move(built);
    profileSpline = ownedProfileSpline.get();
    ownsProfileSpline = ownedProfileSpline != nullptr;
    profileSamples.clear();
    profileSampleCount = 0;
    // A course of no length has no samples (and nothing to divide by).
    if (!profileSpline || !(profileLength > 0)) return;

    profileSpacing = profileLength >= 5280 ? kMileSpacing : profileLength / kWindow;
    profileScale = 10 * profileSpacing;
    profileSampleCount = static_cast<int32_t>(profileLength / profileSpacing) + 1;
    std::vector<float> heights(static_cast<std::size_t>(profileSampleCount));
    float lowest = std::numeric_limits<float>::max();
    for (int i = 0; i < profileSampleCount; ++i) {
        const float fraction = std::min(static_cast<float>(i) * profileSpacing / profileLength, 1.0f);
        const auto at = profileSpline->findPosition(mv2::scene::SplinePath::Smooth, fraction);
        heights[static_cast<std::size_t>(i)] = at ? at->y : 0;
        lowest = std::min(lowest, heights[static_cast<std::size_t>(i)]);
    }
    profileSamples.resize(heights.size());
    const float strip = static_cast<float>(profileHeight);
    for (int i = 0; i < profileSampleCount; ++i) {
        Point2& sample = profileSamples[static_cast<std::size_t>(i)];
        sample.x = static_cast<float>(i + 1) / kWindow * profileWidth + profileLeft;
        sample.y = static_cast<float>(screenHeight) -
                   (strip - 5 - (heights[static_cast<std::size_t>(i)] - lowest) / profileScale * strip);
    }
}

void EI2D::SetElevationProfileLeft(float left, const EIGroundProbe* ground) {
    if (left == profileLeft && profileLeft != 0) return;
    profileLeft = left;
    BuildElevationProfile(nullptr, 0, ground);
}

void EI2D::DrawElevationProfile() {
    if (!profileSpline || !(profileLeft > 0) || profileSamples.empty() || !brush || !canvas_) return;
    const int last = std::min(profileFirst + kWindow, profileSampleCount);
    float lowest = std::numeric_limits<float>::max(), highest = std::numeric_limits<float>::lowest();
    int end = last;
    // The window ends where its climb would leave the strip.
    for (int k = profileFirst; k < last; ++k) {
        const float y = profileSamples[static_cast<std::size_t>(k)].y;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
        if (highest - lowest > static_cast<float>(profileHeight) - 15) {
            end = k + 1;
            break;
        }
    }
    if (end <= profileFirst) return;
    profileYOffset = kardosaMode() ? static_cast<float>(bandHeight) / 2 - lowest
                                   : static_cast<float>(screenHeight) - static_cast<float>(profileHeight - 5) - lowest;
    mv2::ui2d::Path line;
    for (int k = profileFirst; k < end; ++k) {
        const Point2& s = profileSamples[static_cast<std::size_t>(k)];
        if (k == profileFirst)
            line.moveTo(s.x, s.y + profileYOffset);
        else
            line.lineTo(s.x, s.y + profileYOffset);
    }
    brush->setRGBA(colourWhite);
    brush->width = 2;
    canvas_->stroke(line, *brush);
}

void EI2D::DrawProfileMarker(int slot, float distance, bool own, const EIHudFrame& frame) {
    if (frame.CountingDown() || profileSamples.empty() || !(profileSpacing > 0)) return;
    distance = std::max(distance, 0.0f);
    const int c = static_cast<int>(std::min(distance / profileSpacing, static_cast<float>(profileSampleCount)));
    const bool kardosa = kardosaMode();
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    const float strip = static_cast<float>(profileHeight);
    // How far down the strip the rider's sample lies, from the screen's top edge.
    const auto depthOf = [&](int sample) {
        return static_cast<float>(screenHeight) - profileYOffset -
               profileSamples[static_cast<std::size_t>(std::clamp(sample, 0, profileSampleCount - 1))].y;
    };
    if (own || (global && global->PelotonMode && slot == 0)) {
        const int before = profileFirst;
        if (profileFirst + kWindow < profileSampleCount) {
            if (distance >= static_cast<float>(profileFirst + 180) * profileSpacing) {
                profileFirst =
                    profileSampleCount - profileFirst < 360 ? profileSampleCount - kWindow : profileFirst + 160;
            } else {
                const float depth = depthOf(c);
                if (depth < 10 || depth > strip - 5) profileFirst = c;
            }
        } else if (profileFirst > 10) {
            if (distance < 50)
                profileFirst = 0;
            else if (depthOf(c) > strip - 5)
                profileFirst = c;
        }
        profileFirst = std::clamp(profileFirst, 0, std::max(profileSampleCount - 1, 0));
        if (profileFirst != before) {
            const int end = std::min(profileFirst + kWindow, profileSampleCount);
            for (int k = profileFirst; k < end; ++k)
                profileSamples[static_cast<std::size_t>(k)].x =
                    static_cast<float>(k - profileFirst + 1) / kWindow * profileWidth + profileLeft;
        }
    }
    if (c < profileFirst || c >= profileFirst + kWindow - 1 || c >= profileSampleCount) return;

    // The tip lies on the line between the rider's sample and the next one.
    const Point2& a = profileSamples[static_cast<std::size_t>(c)];
    const Point2& b = profileSamples[static_cast<std::size_t>(std::min(c + 1, profileSampleCount - 1))];
    const float t = std::clamp((distance - static_cast<float>(c) * profileSpacing) / profileSpacing, 0.0f, 1.0f);
    const float tipX = a.x + (b.x - a.x) * t;
    const float tipY = static_cast<float>(screenHeight) - profileYOffset - (a.y + (b.y - a.y) * t);
    const float rise = strip * (kardosa ? (own ? 0.25f : 0.15f) : (own ? 0.33f : 0.25f));
    mv2::world::RenderEngine* engine = mv2::world::RenderEngine::current();
    mv2::gpu::Device* device = engine ? engine->device() : nullptr;
    if (!device) return;
    mv2::gpu::Immediate& immediate = device->immediate();
    const mv2::scene::RGBA colour = RiderColour(slot);
    const mv2::gpu::Im2DVertex triangle[3] = {
        {tipX, tipY, colour}, {tipX - 3, tipY - rise, colour}, {tipX + 3, tipY - rise, colour}};
    const mv2::gpu::RenderStates saved = immediate.states2D;
    immediate.states2D.zTest = immediate.states2D.zWrite = false;
    immediate.render2D(mv2::gpu::PrimitiveType::TriList, triangle);
    immediate.states2D = saved;
}

void DrawProfileMarkers(EI2D& layer, const EIHudFrame& frame) {
    const _GameStruct* game = MV2Game::GetGameData();
    if (!game) return;
    const int ownSlot = game->OwnSlot;
    const EIHudRider* own = frame.Rider(ownSlot);
    const bool intervalMode = game->HasWarmupAndRep != 0;
    if (own) layer.DrawProfileMarker(ownSlot, own->courseDistance, true, frame);
    for (int slot = EIHudFrame::kSlots - 1; slot >= 0; --slot) {
        const EIHudRider* rider = frame.Rider(slot);
        if (!rider || slot == ownSlot || slot >= game->NumBikes) continue;
        // On an interval course only the riders in the own rider's phase share its profile.
        if (intervalMode && own && (rider->onWarmup != own->onWarmup || rider->onRepeat != own->onRepeat)) continue;
        layer.DrawProfileMarker(slot, rider->courseDistance, false, frame);
    }
    // The own marker again, over the others.
    if (own) layer.DrawProfileMarker(ownSlot, own->courseDistance, true, frame);
}
