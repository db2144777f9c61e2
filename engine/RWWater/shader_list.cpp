/*
 * Gives back what a cShaderList holds, one shader at a time, with an optional debug line for each.
 * The device pointer doubles as the sign that there is something to release, so a second call,
 * such as the destructor's after an explicit one, does nothing.
 */
#include "engine/RWWater/shader_list.h"

#include "engine/core/debug_output.h"

#include <cstdint>
#include <cstdio>

namespace {

// "SAFE_RELEASE: name = pointer  refcount_after= n", through a buffer of 2048 characters.
void reportRelease(const char* name, const void* pointer, long countAfter) {
    if (!cShaderList::kDebugReleases) return;
    char line[2048];
    std::snprintf(line, sizeof line, "SAFE_RELEASE: %34s = 0x%8.8lX  ", name,
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pointer)));
    mv2::core::OutputDebugText(line);
    std::snprintf(line, sizeof line, "refcount_after= %ld\n", countAfter);
    mv2::core::OutputDebugText(line);
}

}  // namespace

void cShaderList::Release() {
    if (device) {
        for (std::size_t i = 1; i < shaders.size(); ++i) {
            Record& record = shaders[i];
            const void* pointer = record.shader.get();
            // The count is read before the reset, less the one owner about to go; -1 stands for a
            // record without a shader.
            const long after = record.shader ? record.shader.use_count() - 1 : -1;
            record.shader.reset();
            reportRelease(record.kind == 0 ? "pvsh" : "ppsh", pointer, after);
        }
        reportRelease("m_pD3DDev", device, -1);
        device = nullptr;
        shaders.clear();
        vertexDeclarations.clear();
        constants.clear();
    }
}
