/*
 * Translates the Key=Value words of effect files into fields of PassStates and SamplerState. The
 * two assign functions match the key, pick the parser that fits it (named, flag or number) and
 * pass the outcome to take. A parser answers with an empty optional for a word it does not know,
 * and take turns that into the error message or else writes the field. A refused word therefore
 * leaves the state as it was.
 */
#include "platform/gpu/effect_states.h"

#include "platform/gpu/d3dx.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace mv2::gpu {
namespace {

bool same(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter too: tolower is undefined for a negative char, which a byte above 127 can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

template <typename T, std::size_t N>
std::optional<T> named(std::string_view value, const std::pair<const char*, T> (&names)[N]) {
    // Scans the table in order, ignoring case, so "lessequal" finds LessEqual. The table's length
    // is deduced, so a new row needs no count changed elsewhere.
    for (const auto& [name, v] : names)
        if (same(value, name)) return v;
    return std::nullopt;
}

std::optional<bool> flag(std::string_view value) {
    // Only the words true and false are matched without case; beyond them just the single digits 1
    // and 0 count, so "yes" or "01" is refused.
    if (same(value, "true") || value == "1") return true;
    if (same(value, "false") || value == "0") return false;
    return std::nullopt;
}

template <typename T>
std::optional<T> number(std::string_view value) {
    T result{};
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    // The whole word must be used up. As an int, "12" parses, "12px" and "1.5" stop early, and a
    // value too large for the type reports an error; each of those three gives nothing. from_chars
    // also refuses a leading plus sign, and it ignores the locale, so the decimal mark is a point.
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return result;
}

const std::pair<const char*, ZFunction> kZFunctions[] = {{"Never", ZFunction::Never},
                                                         {"Less", ZFunction::Less},
                                                         {"Equal", ZFunction::Equal},
                                                         {"LessEqual", ZFunction::LessEqual},
                                                         {"Greater", ZFunction::Greater},
                                                         {"NotEqual", ZFunction::NotEqual},
                                                         {"GreaterEqual", ZFunction::GreaterEqual},
                                                         {"Always", ZFunction::Always}};
// Serves both SrcBlend and DestBlend, so a factor listed here is accepted for either side.
const std::pair<const char*, BlendFactor> kBlends[] = {{"Zero", BlendFactor::Zero},
                                                       {"One", BlendFactor::One},
                                                       {"SrcColor", BlendFactor::SrcColor},
                                                       {"InvSrcColor", BlendFactor::InvSrcColor},
                                                       {"SrcAlpha", BlendFactor::SrcAlpha},
                                                       {"InvSrcAlpha", BlendFactor::InvSrcAlpha},
                                                       {"DestAlpha", BlendFactor::DestAlpha},
                                                       {"InvDestAlpha", BlendFactor::InvDestAlpha},
                                                       {"DestColor", BlendFactor::DestColor},
                                                       {"InvDestColor", BlendFactor::InvDestColor},
                                                       {"SrcAlphaSat", BlendFactor::SrcAlphaSat},
                                                       {"BothSrcAlpha", BlendFactor::BothSrcAlpha},
                                                       {"BothInvSrcAlpha", BlendFactor::BothInvSrcAlpha},
                                                       {"BlendFactor", BlendFactor::BlendFactor},
                                                       {"InvBlendFactor", BlendFactor::InvBlendFactor}};
const std::pair<const char*, BlendOp> kBlendOps[] = {{"Add", BlendOp::Add},
                                                     {"Subtract", BlendOp::Subtract},
                                                     {"RevSubtract", BlendOp::RevSubtract},
                                                     {"Min", BlendOp::Min},
                                                     {"Max", BlendOp::Max}};
// These are D3DCull values, which assignPassState passes through cullFromD3D before storing.
const std::pair<const char*, D3DCull> kCulls[] = {
    {"None", D3DCull::None}, {"CW", D3DCull::Clockwise}, {"CCW", D3DCull::CounterClockwise}};
const std::pair<const char*, TextureAddress> kAddresses[] = {{"Wrap", TextureAddress::Wrap},
                                                             {"Mirror", TextureAddress::Mirror},
                                                             {"Clamp", TextureAddress::Clamp},
                                                             {"Border", TextureAddress::Border}};
// Shared by the minifying, magnifying and mip filters, so each of those keys accepts all four
// words, None included.
const std::pair<const char*, TextureFilter> kFilters[] = {{"None", TextureFilter::None},
                                                          {"Point", TextureFilter::Point},
                                                          {"Linear", TextureFilter::Linear},
                                                          {"Anisotropic", TextureFilter::Anisotropic}};

// Sets `field` from the parsed value, or says why not.
template <typename Field, typename Parsed>
bool take(Field& field, const Parsed& parsed, std::string_view key, std::string_view value, std::string* error) {
    // The field is written only after this test, so an earlier good value survives a refused one.
    // The message repeats key and value as the file spells them: "no value Sometimes for ZFunc".
    if (!parsed) {
        if (error) *error = "no value " + std::string(value) + " for " + std::string(key);
        return false;
    }
    field = *parsed;
    return true;
}

}  // namespace

// The first matching key decides and returns at once. Assignments apply one at a time, so when a
// key is repeated the last one holds: "ZEnable=true ZEnable=false" leaves the test off.
bool assignPassState(std::string_view key, std::string_view value, PassStates& s, std::string* error) {
    if (same(key, "ZEnable")) return take(s.zTest, flag(value), key, value, error);
    if (same(key, "ZWriteEnable")) return take(s.zWrite, flag(value), key, value, error);
    if (same(key, "AlphaBlendEnable")) return take(s.blend, flag(value), key, value, error);
    if (same(key, "ColorWriteEnable")) return take(s.colourWrite, flag(value), key, value, error);
    if (same(key, "ZFunc")) return take(s.zFunction, named(value, kZFunctions), key, value, error);
    if (same(key, "SrcBlend")) return take(s.srcBlend, named(value, kBlends), key, value, error);
    if (same(key, "DestBlend")) return take(s.destBlend, named(value, kBlends), key, value, error);
    if (same(key, "BlendOp")) return take(s.blendOp, named(value, kBlendOps), key, value, error);
    if (same(key, "AlphaRef")) {
        const auto reference = number<int>(value);
        // Accepts 0 to 255 inclusive. 256 or -1 parses as a number but is swapped for an empty
        // optional, so take reports it just like a word that is no number. The reference is tested
        // before it is read.
        return take(s.alphaTestReference, reference && *reference >= 0 && *reference <= 255 ? reference : std::nullopt,
                    key, value, error);
    }
    // Both biases are parsed as floats, so fractions and negative values such as -0.5 are
    // accepted, and no range is imposed.
    if (same(key, "DepthBias")) return take(s.depthBias, number<float>(value), key, value, error);
    if (same(key, "SlopeScaleDepthBias")) return take(s.slopeScaleDepthBias, number<float>(value), key, value, error);
    if (same(key, "CullMode")) {
        const auto cull = named(value, kCulls);
        // The conversion runs only on a word found in the table; an unknown one stays empty and
        // gets the usual message from take.
        return take(s.cull, cull ? std::optional(cullFromD3D(*cull)) : std::nullopt, key, value, error);
    }
    // Reached only when no key matched, which gives an unknown name a different message from a
    // known name with a bad value.
    if (error) *error = "unknown state " + std::string(key);
    return false;
}

bool assignSamplerState(std::string_view key, std::string_view value, SamplerState& s, std::string* error) {
    if (same(key, "AddressU")) return take(s.addressU, named(value, kAddresses), key, value, error);
    if (same(key, "AddressV")) return take(s.addressV, named(value, kAddresses), key, value, error);
    if (same(key, "MinFilter")) return take(s.minFilter, named(value, kFilters), key, value, error);
    if (same(key, "MagFilter")) return take(s.magFilter, named(value, kFilters), key, value, error);
    if (same(key, "MipFilter")) return take(s.mipFilter, named(value, kFilters), key, value, error);
    if (same(key, "MaxAnisotropy")) {
        const auto level = number<int>(value);
        // Only the lower bound is checked: 0 is refused, while 1, 16 or anything larger that fits
        // an int is stored as written.
        return take(s.maxAnisotropy, level && *level >= 1 ? level : std::nullopt, key, value, error);
    }
    if (error) *error = "unknown sampler state " + std::string(key);
    return false;
}

}  // namespace mv2::gpu
