#pragma once

// The one place that pulls in OpenGL: core-profile declarations, with the
// functions linked from the system's OpenGL library.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
