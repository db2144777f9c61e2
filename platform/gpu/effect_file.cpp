/*
 * Turns a sectioned effect text into technique sources and builds an Effect from them. The parser
 * first walks the lines, with target pointing at the string that receives plain text, while @
 * lines switch target or fill in states and samplers. Only after the last line does it join the
 * common text and common samplers to each pass. Reading a file adds a size limit in front of the
 * parser and puts the path before any parse or build error.
 */
#include "platform/gpu/effect_file.h"

#include "platform/gpu/effect_states.h"
#include "platform/scene/stream.h"

#include <map>
#include <sstream>

namespace mv2::gpu {
namespace {

// 1 << 20 is 1048576 bytes; a file of exactly that size is still accepted.
constexpr std::size_t kMaxEffectFile = 1 << 20;  // effect texts are a few kilobytes

struct PassText {
    std::string vertex, fragment;
    PassStates states;
    std::map<std::string, SamplerState> samplers;
};

// The "Key=Value" words of a state line, each handed to `assign`; false at the first it refuses.
template <typename Assign>
bool assignAll(std::istringstream& words, Assign assign, std::string* why) {
    // Words split at white space, so "ZEnable = true" is refused while "ZEnable=true" passes. The
    // cut is at the first equals sign: "A=B=C" gives key A and value "B=C". Both sides must be
    // non-empty, and why must not be null.
    for (std::string word; words >> word;) {
        const auto equals = word.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == word.size()) {
            *why = "a state needs Key=Value, not " + word;
            return false;
        }
        if (!assign(std::string_view(word).substr(0, equals), std::string_view(word).substr(equals + 1), why))
            return false;
    }
    return true;
}

std::string stage(const char* define, const std::string& common, const std::string& body) {
    // GLSL wants #version ahead of any other directive or code, so it leads and the common text
    // follows. The define comes before the common text so that shared code can test which stage it
    // is in.
    return std::string("#version 330 core\n#define ") + define + " 1\n" + common + "\n" + body;
}

}  // namespace

std::optional<std::vector<TechniqueSource>> parseEffectText(std::string_view text, std::string* error) {
    std::string common, ignored;
    struct Technique {
        std::string name;
        std::vector<PassText> passes;
    };
    std::vector<Technique> techniques;
    std::map<std::string, SamplerState> commonSamplers;
    std::string* target = &common;
    std::istringstream in{std::string(text)};
    int number = 0;
    // Gives the reason the number of the line being read, counted from 1, and returns the empty
    // result so that callers can write "return fail(...)".
    const auto fail = [&](const std::string& why) -> std::optional<std::vector<TechniqueSource>> {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only an @ in the first column opens a section; an indented one is ordinary text for the
        // current target.
        if (line.rfind('@', 0) != 0) {
            *target += line + "\n";
            continue;
        }
        std::istringstream words(line.substr(1));
        std::string keyword, name;
        words >> keyword >> name;
        if (keyword == "common") {
            target = &common;
        } else if (keyword == "technique") {
            if (name.empty()) return fail("a technique needs a name");
            techniques.push_back({name, {}});
            // The push_back above may move the techniques and the stage strings inside them, so
            // target must not go on pointing at one. Text before the next section is collected in
            // ignored and dropped.
            target = &ignored;
        } else if (keyword == "pass") {
            if (techniques.empty()) return fail("a pass outside a technique");
            techniques.back().passes.push_back({});
            // Growing passes can move earlier passes as well, so target is reset here for the same
            // reason.
            target = &ignored;
        } else if (keyword == "state") {
            if (techniques.empty() || techniques.back().passes.empty()) return fail("a state outside a pass");
            PassStates& states = techniques.back().passes.back().states;
            // Starts again from just after the keyword, because words has already taken the first
            // assignment into name. For "@state ZEnable=true CullMode=None", name holds
            // "ZEnable=true".
            std::istringstream assignments(line.substr(1 + keyword.size()));
            std::string why;
            const auto assign = [&](std::string_view k, std::string_view v, std::string* e) {
                return assignPassState(k, v, states, e);
            };
            if (!assignAll(assignments, assign, &why)) return fail(why);
        } else if (keyword == "sampler") {
            if (name.empty()) return fail("a sampler needs a parameter name");
            // Before the first technique it holds for every pass; inside a pass, for that pass.
            const bool inPass = !techniques.empty() && !techniques.back().passes.empty();
            auto& samplers = inPass ? techniques.back().passes.back().samplers : commonSamplers;
            // A pass's first line for a parameter starts from the common settings read so far.
            // With AddressU=Clamp in common and MinFilter=Point in the pass, the pass ends up with
            // both. Further lines for the same parameter add to that entry.
            if (!samplers.count(name))
                samplers[name] = inPass && commonSamplers.count(name) ? commonSamplers[name] : SamplerState{};
            SamplerState& state = samplers[name];
            std::string rest;
            std::getline(words, rest);
            std::istringstream assignments(rest);
            std::string why;
            const auto assign = [&](std::string_view k, std::string_view v, std::string* e) {
                return assignSamplerState(k, v, state, e);
            };
            if (!assignAll(assignments, assign, &why)) return fail(why);
        } else if (keyword == "vertex" || keyword == "fragment") {
            if (techniques.empty() || techniques.back().passes.empty()) return fail("a stage outside a pass");
            PassText& pass = techniques.back().passes.back();
            // A repeated @vertex or @fragment in one pass appends to the text already there.
            target = keyword == "vertex" ? &pass.vertex : &pass.fragment;
        } else {
            return fail("unknown section @" + keyword);
        }
    }
    if (techniques.empty()) {
        if (error) *error = "no technique";
        return std::nullopt;
    }
    std::vector<TechniqueSource> result;
    for (const Technique& t : techniques) {
        if (t.passes.empty()) {
            if (error) *error = "technique " + t.name + " has no pass";
            return std::nullopt;
        }
        TechniqueSource source{t.name, {}};
        for (const PassText& p : t.passes) {
            // Catches a stage that received no lines; a single blank line already makes it
            // non-empty and leaves the verdict to the shader compiler.
            if (p.vertex.empty() || p.fragment.empty()) {
                if (error) *error = "a pass of technique " + t.name + " lacks a vertex or fragment stage";
                return std::nullopt;
            }
            TechniqueSource::Pass pass{stage("MV2_VERTEX", common, p.vertex), stage("MV2_FRAGMENT", common, p.fragment),
                                       p.states, commonSamplers};
            // Replaces the whole common entry instead of merging, which loses nothing copied from
            // common when the pass entry was created.
            for (const auto& [parameter, state] : p.samplers) pass.samplers[parameter] = state;
            source.passes.push_back(std::move(pass));
        }
        result.push_back(std::move(source));
    }
    return result;
}

std::unique_ptr<Effect> readEffectFile(std::string_view path, TextureCache& textures, std::string* error) {
    const auto stream = scene::openFileStream(path, scene::FileMode::Read);
    if (!stream) {
        if (error) *error = "cannot open " + std::string(path);
        return nullptr;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = stream->read(buffer, sizeof buffer)) > 0;) {
        text.append(buffer, n);
        // Checked after each block, so an oversized file is given up at most 4096 bytes past the
        // limit instead of being read whole.
        if (text.size() > kMaxEffectFile) {
            if (error) *error = std::string(path) + " is too large for an effect";
            return nullptr;
        }
    }
    std::string why;
    const auto techniques = parseEffectText(text, &why);
    if (!techniques) {
        if (error) *error = std::string(path) + ": " + why;
        return nullptr;
    }
    auto effect = Effect::create(*techniques, textures, &why);
    if (!effect && error) *error = std::string(path) + ": " + why;
    return effect;
}

}  // namespace mv2::gpu
