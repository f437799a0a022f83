#pragma once

// OpenGL 3.3 core entry points. Mesa's and the vendors' libGL export them directly, so no loader
// is needed on the desktop. The renderer keeps to what OpenGL ES 3.0 also has (no geometry
// shaders, no immediate mode), so a phone build only swaps this header.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
