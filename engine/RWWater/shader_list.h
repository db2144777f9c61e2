#pragma once

#include "platform/gpu/shader_program.h"

#include <memory>
#include <string>
#include <vector>

namespace mv2::gpu {
class Device;
}

// A list of shaders that a water object may own: records of two names, a program and
// its kind (0 vertex, 1 pixel), two further lists and the device. The water object never
// fills one itself; its Release frees one that was given to it.
class cShaderList {
public:
    struct Record {
        std::string name, file;
        std::shared_ptr<mv2::gpu::ShaderProgram> shader;
        int kind = 0;  // 0 vertex, 1 pixel
    };
    // A release prints each pointer it gives back to the debugger output while this is on.
    static constexpr bool kDebugReleases = false;

    std::vector<Record> shaders;
    std::vector<std::string> vertexDeclarations, constants;
    mv2::gpu::Device* device = nullptr;

    ~cShaderList() { Release(); }
    // With a device: gives back the shader of every record from the second on, lets the
    // device go and empties the three lists (whatever the first record holds goes with
    // them). A GL device binds programs per draw, so there is no shader state of the
    // device's to clear first.
    void Release();
};
