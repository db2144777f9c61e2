/*
 * Draws scene worlds, clumps and atomics through the current camera. A sector or atomic drawn the
 * default way becomes a Draw record, which drawMesh walks part by part: it picks a shader variant,
 * binds the textures, sends the part's values and issues its triangles. drawAtomicMesh shares the
 * mesh cache and the posing but leaves the program and its parameters to the caller. Meshes are
 * built on first use and kept by the address of their sector or geometry, so forget has to run
 * while a world still lists its sectors.
 */
#include "platform/gpu/renderer.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"
#include "platform/scene/hanim.h"
#include "platform/scene/light.h"

#include <cstring>

namespace mv2::gpu {
namespace {

// Light i takes three consecutive floats, the layout of a GLSL vec3 array upload: light 2 fills
// elements 6 to 8.
void put(std::array<float, 3 * kMaxDirectionalLights>& to, int i, float x, float y, float z) {
    to[3 * i] = x, to[3 * i + 1] = y, to[3 * i + 2] = z;
}

// Three rows of the affine placement (a scene matrix acts on row vectors).
void appendRows(std::vector<float>& rows, const scene::Matrix& m) {
    // The matrix is stored by axes, so each row gathers one coordinate from all four vectors. The
    // first row's dot product with (x, y, z, 1) gives the placed x.
    const float values[12] = {m.right.x, m.up.x,  m.at.x,    m.pos.x, m.right.y, m.up.y,
                              m.at.y,    m.pos.y, m.right.z, m.up.z,  m.at.z,    m.pos.z};
    rows.insert(rows.end(), std::begin(values), std::end(values));
}

}  // namespace

std::unique_ptr<Renderer> Renderer::create(std::string* error) {
    // The constructor is private, which rules out make_unique.
    auto renderer = std::unique_ptr<Renderer>(new Renderer());
    // The plain variant is built at once, so that a device that cannot build it is refused.
    if (!renderer->programs_.get(0, error)) return nullptr;
    return renderer;
}

const Renderer::View& Renderer::view() const {
    // Worked out again only when the camera, its frame or its lens changed: a frame's
    // thousands of draws share one camera.
    const Camera* camera = Camera::current();
    // Fetched on every call, because a camera can stay the same object while its frame moves. Only
    // the matrices derived from it are kept.
    const scene::Matrix frame = camera && camera->frame() ? camera->frame()->ltm() : scene::Matrix::identity();
    const std::array<float, 5> lens =
        camera ? std::array<float, 5>{camera->viewWindowX, camera->viewWindowY, camera->nearClip, camera->farClip,
                                      static_cast<float>(camera->projection)}
               : std::array<float, 5>{};
    View& v = view_;
    // `known` forces the first computation, when a null camera and an all-zero lens would already
    // equal the stored defaults. The frame is compared byte by byte, so 0 against -0 merely costs
    // a recomputation.
    if (!v.known || v.camera != camera || v.lens != lens || std::memcmp(&v.frame, &frame, sizeof frame) != 0) {
        v.camera = camera;
        v.frame = frame;
        v.lens = lens;
        v.worldToClip = camera ? camera->worldToClip() : Mat4{};
        v.worldToView = camera ? fromScene(camera->worldToCamera()) : Mat4{};
        v.known = true;
    }
    return v;
}

Mat4 Renderer::worldToClip() const { return worldToClipOverride ? *worldToClipOverride : view().worldToClip; }

// The matrix goes along because clip planes given in world space are taken to clip space with it.
void Renderer::applyStates() { GlState::current().applyStates(states, worldToClip()); }

SceneLights Renderer::lightsOf(const scene::World* world, std::uint32_t flag) const {
    SceneLights lights;
    if (!world) return lights;
    for (const scene::Light* light : world->lights()) {
        if (!(light->flags & flag)) continue;
        const scene::RGBAReal& c = light->color;
        if (light->type() == scene::LightType::Ambient) {
            lights.ambient[0] += c.red, lights.ambient[1] += c.green, lights.ambient[2] += c.blue;
        } else if (light->type() == scene::LightType::Directional && lights.count < kMaxDirectionalLights) {
            // A light without a frame shines along +z. The shader does not normalise the
            // direction, so the length of the at axis scales the light's strength.
            const scene::V3d at = light->frame() ? light->frame()->ltm().at : scene::V3d{0, 0, 1};
            put(lights.directions, lights.count, at.x, at.y, at.z);
            put(lights.colours, lights.count, c.red, c.green, c.blue);
            ++lights.count;
        }
    }
    return lights;
}

void Renderer::uploadPose(const scene::Atomic& atomic, const Mesh& mesh) {
    if (!mesh.skinned()) return;
    // A skinned mesh is taken to imply a geometry with a skin.
    const scene::Skin& skin = *atomic.geometry()->skin;
    const scene::HAnimHierarchy* skeleton = atomic.hierarchy.get();
    // Bones placed in world space (a ragdoll's) come back into the model's space, which
    // the model matrix then places as it places any atomic.
    std::optional<scene::Matrix> worldToModel;
    // A frameless atomic gets identity here just as it does for its model matrix in renderAtomic,
    // so the two still cancel out. For example, a bone at world x = 12 on an atomic moved to x =
    // 10 becomes x = 2 in the model, and the model matrix puts it back at 12.
    if (skeleton && skeleton->boneSpace == scene::HAnimHierarchy::BoneSpace::World)
        worldToModel = atomic.frame() ? scene::invert(atomic.frame()->ltm()) : scene::Matrix::identity();
    paletteRows_.clear();
    if (skeleton && skin.boneTransforms(skeleton->matrices(), worldToModel ? &*worldToModel : nullptr, palette_)) {
        for (const scene::Matrix& m : palette_) appendRows(paletteRows_, m);
    } else {
        // Without a skeleton that fits, the model stands in its bind pose.
        for (int b = 0; b < skin.boneCount; ++b) appendRows(paletteRows_, scene::Matrix::identity());
    }
    // Each bone takes three rows of four floats, so a bind pose of 30 bones uploads 360 values.
    GlState::current().uploadSkin(paletteRows_);
}

// Binds the array page that holds the texture and records in the part which layer to sample.
// `lightmap` chooses the fields written: lightmapLayer and lightmapped, or baseLayer and textured.
// Without a slot the flag keeps its value, and a flag of 0 makes the shader multiply by white.
void Renderer::bindPageTexture(int unit, const scene::TexturePtr& texture, ScenePart& part, bool lightmap) {
    GlState& gl = GlState::current();
    const TexturePages::Slot slot = textures_.layer(texture);
    if (slot) {
        gl.bindSampled(unit, GL_TEXTURE_2D_ARRAY, slot.page->texture, SamplerState::of(*texture),
                       slot.page->levels > 1);
        (lightmap ? part.lightmapLayer : part.baseLayer) = static_cast<float>(slot.layer);
        (lightmap ? part.lightmapped : part.textured) = true;
        return;
    }
    // Nothing to sample: the unit keeps a page (the program reads one) whose colour is ignored.
    if (!gl.boundTexture(unit, GL_TEXTURE_2D_ARRAY))
        gl.bindSampled(unit, GL_TEXTURE_2D_ARRAY, textures_.pages().white().texture, SamplerState{}, false);
}

// Turns a material and the draw's switches into the shader's values for one part, and sets
// `variant` to the program bits the part needs. An effect's bit is raised only when its texture
// has an image, so drawMesh can bind that texture without testing it again. Without a material,
// only lit and prelit are filled in.
ScenePart Renderer::partFor(const Draw& draw, const scene::Material* material, unsigned& variant) {
    ScenePart part;
    part.lit = draw.lit;
    part.prelit = draw.prelit;
    variant = 0;
    if (material) {
        // Material colours tint only geometry that asks for it; otherwise they are white.
        if (draw.modulate)
            part.colour = {material->color.red / 255.0f, material->color.green / 255.0f, material->color.blue / 255.0f,
                           material->color.alpha / 255.0f};
        // The six numbers are three pairs: U = t0 u + t2 v + t4 and V = t1 u + t3 v + t5. With t =
        // {2, 0, 0, 2, 0.5, 0}, the coordinate (0.25, 0.5) becomes (1, 1).
        const scene::UVTransform t = material->uvTransform();
        part.uvU = {t[0], t[2], t[4], 0};
        part.uvV = {t[1], t[3], t[5], 0};
        part.ambient = material->surface.ambient;
        part.diffuse = material->surface.diffuse;
        if (draw.materialEffects) {
            using namespace scene::material_effect;
            const auto has = [](const scene::TexturePtr& texture) { return texture && texture->image(); };
            if (material->hasEffect(DualTexture) && has(material->dualTexture)) {
                variant |= scene_variant::DualTexture;
                part.dualSource = static_cast<int>(material->dualSourceBlend);
                part.dualDest = static_cast<int>(material->dualDestBlend);
                part.dualOnSecondSet = draw.mesh && draw.mesh->hasSecondUVSet();
            }
            if (material->hasEffect(EnvironmentMap) && has(material->envMap)) variant |= scene_variant::EnvironmentMap;
            // A lit draw is required because it guarantees mesh normals, which the mapped normal
            // is built on.
            if (material->hasEffect(NormalMap) && has(material->normalMap) && draw.lit)
                variant |= scene_variant::NormalMap;
            part.envCoefficient = material->envCoefficient;
        }
    }
    // Not an effect but a matter of storage: such a base texture is bound as an ordinary 2D
    // texture, not as a layer of an array page, and the shader needs a different sampler type for
    // it.
    if (material && textures_.showsRaster(material->texture)) variant |= scene_variant::PlainBase;
    return part;
}

void Renderer::drawMesh(const Draw& draw) {
    const Mat4 toClip = worldToClip();
    // worldToClipOverride does not reach this matrix: environment lookups keep using the camera's
    // own view.
    const Mat4& toView = view().worldToView;
    const auto object = objectRows(draw.model);
    draw.mesh->bind();
    for (const auto& piece : draw.mesh->parts()) {
        const auto& materials = *draw.materials;
        // An index beyond the list is drawn as a part without a material.
        const scene::Material* material = piece.material < materials.size() ? materials[piece.material].get() : nullptr;
        unsigned variant = 0;
        ScenePart part = partFor(draw, material, variant);
        SceneProgram* program = programs_.get(variant);
        // PlainBase has to survive the fallback, since it decides the type of the base sampler and
        // the binding below follows it. DualTexture with PlainBase falls back to PlainBase alone;
        // if that fails too, the part is skipped.
        if (!program) program = programs_.get(variant & scene_variant::PlainBase);  // drop the effects
        if (!program) continue;
        program->setView(toClip, toView);
        program->setLights(draw.lights);
        // Variant bits are raised only for a part with a material, so the branches that test them
        // dereference it directly.
        if (variant & scene_variant::PlainBase) {
            part.textured = textures_.bind(material->texture, scene_unit::Base) != 0;
        } else {
            bindPageTexture(scene_unit::Base, material ? material->texture : nullptr, part, false);
        }
        // Each variant samples the lightmap, so its unit is filled even when the draw has none.
        bindPageTexture(scene_unit::Lightmap, draw.lightmap ? *draw.lightmap : nullptr, part, true);
        if (variant & scene_variant::DualTexture) textures_.bind(material->dualTexture, scene_unit::Dual);
        if (variant & scene_variant::EnvironmentMap) textures_.bind(material->envMap, scene_unit::Environment);
        if (variant & scene_variant::NormalMap) {
            textures_.bind(material->normalMap, scene_unit::NormalMap);
            // The reflection behind a normal map is optional: when nothing is bound, the switch
            // reduces its term to zero.
            program->setNormalEnvironment(textures_.bind(material->normalEnvMap, scene_unit::NormalEnvironment) != 0);
        }
        // This sends uniforms only; drawPart issues the triangles. It has to follow the base and
        // lightmap binds, which fill in the part's layers and flags.
        program->draw(object, part);
        draw.mesh->drawPart(piece);
    }
}

// Builds the sector's mesh on first use and again when its vertex or triangle count changes. Only
// the counts are compared, so after an edit in place that keeps them, the old GPU copy stays until
// forget drops it.
Mesh& Renderer::sectorMesh(scene::WorldSector& sector) {
    auto& mesh = sectors_[&sector];
    if (!mesh || mesh->vertexCount() != sector.vertices.size() || mesh->triangleCount() != sector.triangles.size()) {
        mesh.reset();
        mesh = std::make_unique<Mesh>(
            pools_, Mesh::Arrays{sector.vertices, sector.normals, sector.prelit, sector.texCoords, sector.triangles});
    }
    return *mesh;
}

// The weak pointer guards against a reused address: when a new geometry is allocated where a dead
// one stood, the key matches but lock() does not, and the mesh is rebuilt. As with sectors,
// changes to the data show only through the counts.
Mesh& Renderer::geometryMesh(const scene::GeometryPtr& geometry) {
    auto& entry = geometries_[geometry.get()];
    if (!entry.mesh || entry.geometry.lock() != geometry ||
        entry.mesh->vertexCount() != geometry->morphTarget.vertices.size() ||
        entry.mesh->triangleCount() != geometry->triangles.size()) {
        entry.geometry = geometry;
        entry.mesh.reset();  // its ranges go back to the pool first
        entry.mesh = std::make_unique<Mesh>(
            pools_, Mesh::Arrays{geometry->morphTarget.vertices, geometry->morphTarget.normals, geometry->prelit,
                                 geometry->texCoords, geometry->triangles, geometry->skin.get()});
    }
    return *entry.mesh;
}

void Renderer::renderWorldSector(scene::WorldSector& sector) {
    if (!sector.world || !Camera::current()) return;
    // Applied for each draw, since `states` is public and may change between two calls.
    applyStates();
    Draw draw;
    draw.mesh = &sectorMesh(sector);
    draw.materials = &sector.world->materials;
    // Sectors lack normals in many files; unlit, they show their prelight colours.
    draw.lit = draw.mesh->hasNormals();
    draw.prelit = draw.mesh->hasColours();
    draw.modulate = (sector.world->flags & scene::world_flag::ModulateMaterialColor) != 0;
    draw.materialEffects = true;
    draw.lightmap = &sector.lightmap;
    // Sector vertices are already in world space.
    draw.model = scene::Matrix::identity();
    draw.lights = lightsOf(sector.world, scene::light_flag::LightWorld);
    drawMesh(draw);
}

void Renderer::renderWorld(scene::World& world) {
    for (const auto& sector : world.sectors()) renderWorldSector(*sector);
    const auto clumps = world.clumps();
    for (scene::Clump* clump : clumps) renderClump(*clump);
}

void Renderer::renderClump(scene::Clump& clump) {
    clump.forAllAtomics([&](scene::Atomic& atomic) {
        if (atomic.flags & scene::atomic_flag::Render) {
            // While a callback runs, clumps rendered from inside it draw their atomics the default
            // way. This keeps a callback that renders its own clump from calling itself without
            // end. The flag belongs to the renderer, so it holds back the callbacks of other
            // atomics as well.
            if (atomic.renderCallback && !inRenderCallback_) {
                inRenderCallback_ = true;
                atomic.renderCallback(atomic);
                inRenderCallback_ = false;
            } else {
                renderAtomic(atomic);
            }
        }
        return true;
    });
}

// Looks at neither the Render flag nor the callback, which are renderClump's business, so a
// callback can call this for its own atomic without recursing.
void Renderer::renderAtomic(scene::Atomic& atomic) {
    const auto& geometry = atomic.geometry();
    if (!geometry || geometry->triangles.empty() || !Camera::current()) return;
    applyStates();
    Draw draw;
    draw.mesh = &geometryMesh(geometry);
    uploadPose(atomic, *draw.mesh);
    draw.materials = &geometry->materials;
    // The flag asks for lighting, but there must also be normals to light with; a flagged geometry
    // without them is drawn unlit.
    draw.lit = geometry->hasFlag(scene::geometry_flag::Light) && draw.mesh->hasNormals();
    draw.prelit = geometry->hasFlag(scene::geometry_flag::Prelit) && draw.mesh->hasColours();
    draw.modulate = geometry->hasFlag(scene::geometry_flag::ModulateMaterialColor);
    draw.materialEffects = atomic.materialEffects || atomic.pipeline == scene::atomic_pipeline::MaterialEffects;
    draw.lightmap = &atomic.lightmap;
    draw.model = atomic.frame() ? atomic.frame()->ltm() : scene::Matrix::identity();
    // A model placed in no world (a rider, a prop carried by the camera) takes the
    // lights of the world the camera draws, as the scene library's global lights did.
    const scene::World* world = atomic.clump() ? atomic.clump()->world() : nullptr;
    // The camera was tested on entry. Its world may still be null, and lightsOf then returns no
    // lights.
    if (!world) world = Camera::current()->world();
    draw.lights = lightsOf(world, scene::light_flag::LightAtomics);
    drawMesh(draw);
}

void Renderer::drawAtomicMesh(scene::Atomic& atomic, const std::function<void(const scene::Material*)>& perMaterial) {
    const auto& geometry = atomic.geometry();
    if (!geometry || geometry->triangles.empty() || !Camera::current()) return;
    applyStates();
    const Mesh& mesh = geometryMesh(geometry);
    uploadPose(atomic, mesh);
    mesh.bind();
    for (const auto& part : mesh.parts()) {
        // Runs before drawPart so that the parameters are in place for these triangles. It
        // receives null when the part's material index is outside the list.
        perMaterial(part.material < geometry->materials.size() ? geometry->materials[part.material].get() : nullptr);
        mesh.drawPart(part);
    }
}

bool Renderer::instanceAtomic(scene::Atomic& atomic) {
    const auto& geometry = atomic.geometry();
    if (!geometry || geometry->triangles.empty()) return false;
    // Called for its side effect: the mesh stays in the cache for the first draw. The loop below
    // does the same for base textures, while effect textures wait until they are drawn.
    geometryMesh(geometry);
    for (const auto& material : geometry->materials)
        if (material) textures_.layer(material->texture);
    if (atomic.lightmap) textures_.layer(atomic.lightmap);
    return true;
}

void Renderer::forget(const scene::World& world) {
    // The keys are plain addresses: a later sector at the same address with the same counts would
    // otherwise be given the old mesh.
    for (const auto& sector : world.sectors()) sectors_.erase(sector.get());
}

void Renderer::purge() {
    // Sector meshes are not visited, as they have no weak pointer to show that their sector is
    // gone; forget deals with those.
    for (auto it = geometries_.begin(); it != geometries_.end();) {
        if (it->second.geometry.expired())
            it = geometries_.erase(it);
        else
            ++it;
    }
    textures_.purge();
}

}  // namespace mv2::gpu
