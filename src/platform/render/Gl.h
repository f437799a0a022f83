#pragma once

// The GL entry points. The desktop has OpenGL 3.3 core, whose functions Mesa's and the vendors'
// libGL export directly (no loader needed); the browser has WebGL 2, which is OpenGL ES 3.0. The
// renderer keeps to what both have (no geometry shaders, no immediate mode) and gives its shaders
// the version line of the context it runs in (Renderer.cpp).
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif
