#include "platform/gpu/renderer.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/scene_shader.h"
#include "platform/scene/hanim.h"
#include "platform/scene/light.h"
#include "platform/scene/uv_anim.h"

namespace mv2::gpu {
namespace {

std::array<float, 3> rgb(const scene::RGBAReal& c) { return {c.red, c.green, c.blue}; }

const std::string kLightDirections[kMaxDirectionalLights] = {"uLightDirection[0]", "uLightDirection[1]",
                                                             "uLightDirection[2]", "uLightDirection[3]"};
const std::string kLightColours[kMaxDirectionalLights] = {"uLightColour[0]", "uLightColour[1]", "uLightColour[2]",
                                                          "uLightColour[3]"};

std::array<float, 9> uvMatrix(const scene::Material& material) {
    scene::UVTransform t = scene::kUVIdentity;
    if (material.hasEffect(scene::material_effect::UVAnimation) && !material.uvAnims.empty())
        t = material.uvAnims.front()->transform();
    // Column-major 3 x 3: u' = a u + c v + e, v' = b u + d v + f.
    return {t[0], t[1], 0, t[2], t[3], 0, t[4], t[5], 1};
}

}  // namespace

std::unique_ptr<Renderer> Renderer::create(std::string* error) {
    auto program = ShaderProgram::create(kSceneVertexShader, kSceneFragmentShader, error);
    if (!program) return nullptr;
    program->set("uTexture", 0);
    program->set("uLightmap", 1);
    return std::unique_ptr<Renderer>(new Renderer(std::move(program)));
}

bool Renderer::prepare(const scene::World* world, const scene::Matrix& model) {
    const Camera* camera = Camera::current();
    if (!camera) return false;
    states.apply();
    program_->use();
    program_->set("uWorldToClip", worldToClipOverride ? *worldToClipOverride : camera->worldToClip());
    program_->set("uModel", fromScene(model));
    program_->set("uNormalMatrix", normalMatrix(model));
    program_->set("uAlphaReference", static_cast<float>(states.alphaTestReference));
    program_->set("uClip", states.clipPlaneOn ? 1 : 0);
    program_->set("uClipPlane", states.clipPlane);
    std::array<float, 3> ambient{0, 0, 0};
    int count = 0;
    if (world) {
        for (const scene::Light* light : world->lights()) {
            if (light->type() == scene::LightType::Ambient) {
                const auto c = rgb(light->color);
                for (int i = 0; i < 3; ++i) ambient[i] += c[i];
            } else if (light->type() == scene::LightType::Directional && count < kMaxDirectionalLights) {
                const scene::V3d at = light->frame() ? light->frame()->ltm().at : scene::V3d{0, 0, 1};
                program_->set(kLightDirections[count], std::array<float, 3>{at.x, at.y, at.z});
                program_->set(kLightColours[count], rgb(light->color));
                ++count;
            }
        }
    }
    program_->set("uAmbient", ambient);
    program_->set("uLightCount", count);
    return true;
}

void Renderer::drawMesh(const Mesh& mesh, const std::vector<scene::MaterialPtr>& materials, bool lit, bool prelit,
                        bool modulate, const scene::TexturePtr& lightmap) {
    program_->set("uLit", lit ? 1 : 0);
    program_->set("uPrelit", prelit && mesh.hasColours() ? 1 : 0);
    glActiveTexture(GL_TEXTURE1);
    const unsigned lightmapGl = textures_.bind(lightmap);
    program_->set("uLightmapped", lightmapGl ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    mesh.bind();
    for (const auto& part : mesh.parts()) {
        const scene::Material* material = part.material < materials.size() ? materials[part.material].get() : nullptr;
        // Material colours tint only geometry that asks for it; otherwise they are white.
        const scene::RGBA c = material && modulate ? material->color : scene::RGBA{};
        program_->set("uMaterial",
                      std::array<float, 4>{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f});
        const unsigned texture = material ? textures_.bind(material->texture) : 0;
        program_->set("uTextured", texture ? 1 : 0);
        program_->set("uUVTransform", material ? uvMatrix(*material) : std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1});
        mesh.drawPart(part);
    }
    glBindVertexArray(0);
}

Mesh& Renderer::sectorMesh(scene::WorldSector& sector) {
    auto& mesh = sectors_[&sector];
    if (!mesh || mesh->vertexCount() != sector.vertices.size()) {
        mesh = std::make_unique<Mesh>();
        mesh->upload(sector.vertices, sector.normals, sector.prelit, sector.texCoords, sector.triangles);
    }
    return *mesh;
}

Mesh& Renderer::geometryMesh(const scene::GeometryPtr& geometry) {
    auto& entry = geometries_[geometry.get()];
    if (!entry.mesh || entry.geometry.lock() != geometry) {
        entry.geometry = geometry;
        entry.mesh = std::make_unique<Mesh>();
        entry.mesh->upload(geometry->morphTarget.vertices, geometry->morphTarget.normals, geometry->prelit,
                           geometry->texCoords, geometry->triangles);
    }
    return *entry.mesh;
}

void Renderer::renderWorldSector(scene::WorldSector& sector) {
    if (!sector.world || !prepare(sector.world, scene::Matrix::identity())) return;
    // Sectors lack normals in many files; unlit, they show their prelight colours.
    const bool lit = !sector.normals.empty();
    drawMesh(sectorMesh(sector), sector.world->materials, lit, true,
             (sector.world->flags & scene::world_flag::ModulateMaterialColor) != 0, sector.lightmap);
}

void Renderer::renderWorld(scene::World& world) {
    for (const auto& sector : world.sectors()) renderWorldSector(*sector);
    const auto clumps = world.clumps();
    for (scene::Clump* clump : clumps) renderClump(*clump);
}

void Renderer::renderClump(scene::Clump& clump) {
    clump.forAllAtomics([&](scene::Atomic& atomic) {
        if (atomic.flags & scene::atomic_flag::Render) {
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

void Renderer::renderAtomic(scene::Atomic& atomic) {
    const auto& geometry = atomic.geometry();
    if (!geometry || geometry->triangles.empty()) return;
    const scene::World* world = atomic.clump() ? atomic.clump()->world() : nullptr;
    scene::Matrix model = atomic.frame() ? atomic.frame()->ltm() : scene::Matrix::identity();
    Mesh& mesh = geometryMesh(geometry);
    if (geometry->skin && atomic.hierarchy) {
        // The pose is worked out here: the bone matrices are relative to the skeleton's
        // parent frame, which the model matrix then places.
        const auto posed = geometry->skin->poseVertices(geometry->morphTarget.vertices, atomic.hierarchy->matrices());
        if (!posed.empty()) mesh.updatePositions(posed);
    }
    if (!prepare(world, model)) return;
    const bool lit = geometry->hasFlag(scene::geometry_flag::Light) && mesh.hasNormals();
    drawMesh(mesh, geometry->materials, lit, geometry->hasFlag(scene::geometry_flag::Prelit),
             geometry->hasFlag(scene::geometry_flag::ModulateMaterialColor), atomic.lightmap);
}

void Renderer::drawAtomicMesh(scene::Atomic& atomic, const std::function<void(const scene::Material*)>& perMaterial) {
    const auto& geometry = atomic.geometry();
    if (!geometry || geometry->triangles.empty() || !Camera::current()) return;
    states.apply();
    const Mesh& mesh = geometryMesh(geometry);
    mesh.bind();
    for (const auto& part : mesh.parts()) {
        perMaterial(part.material < geometry->materials.size() ? geometry->materials[part.material].get() : nullptr);
        mesh.drawPart(part);
    }
    glBindVertexArray(0);
}

bool Renderer::instanceAtomic(scene::Atomic& atomic) {
    const auto& geometry = atomic.geometry();
    if (!geometry || geometry->triangles.empty()) return false;
    geometryMesh(geometry);
    for (const auto& material : geometry->materials)
        if (material) textures_.bind(material->texture);
    if (atomic.lightmap) textures_.bind(atomic.lightmap);
    return true;
}

void Renderer::forget(const scene::World& world) {
    for (const auto& sector : world.sectors()) sectors_.erase(sector.get());
}

void Renderer::purge() {
    for (auto it = geometries_.begin(); it != geometries_.end();) {
        if (it->second.geometry.expired())
            it = geometries_.erase(it);
        else
            ++it;
    }
    textures_.purge();
}

}  // namespace mv2::gpu
