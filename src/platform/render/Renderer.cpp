/*
 * Draws a frame's flat shapes, icons and text, its lit solids and its particles through OpenGL.
 * Quads and point grains are gathered on the CPU and sent in batches, while boxes, meshes and
 * bursts are drawn at once, after whatever was queued before them, so that things appear in the
 * order they were asked for. Everything queued goes out through flush2D, which also picks the
 * shader variant for the batch. Drawing needs a successful init, a frame lies between beginFrame
 * and endFrame, and the solids and particles use the camera last given to setCamera.
 */
#include "platform/render/Renderer.h"

#include "platform/render/Gl.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sb {

namespace {

constexpr int kAtlasCells = 12; // per side: room for 144 icons
// 12 * 128 = 1536 texels a side, so the RGBA atlas takes 9 MiB before its mipmaps.
constexpr int kAtlasSize = kAtlasCells * kIconSize;

// Positions are view pixels counted from the bottom left: in a 540 by 960 view, (270, 480) lands
// on clip (0, 0). aLocal holds the offset from the quad's centre and the half size, from which the
// fragment shader works out the distance to the edge. In aShape, x is the corner radius and z the
// fill.
const char* kVert2D = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLocal;
layout(location = 4) in vec3 aShape;
uniform vec2 uView;
out vec2 vUv;
out vec4 vColor;
out vec4 vLocal;
out vec3 vShape;
void main() {
    vUv = aUv; vColor = aColor; vLocal = aLocal; vShape = aShape;
    gl_Position = vec4(aPos / uView * 2.0 - 1.0, 0.0, 1.0);
})";

// TEXTURED samples the texture (icons, text); otherwise the quad is a rounded rectangle from its
// signed distance. RADIAL: a fill below 1 cuts a radial gauge clockwise from the top. A batch
// shares one texture, so each batch is one of four programs, built from this one source: a
// software rasteriser runs both sides of a branch on a varying, and most of the screen (sky,
// bands, panels) needs neither the texture nor the angle.
const char* kFrag2D = R"(precision mediump float;
in vec2 vUv;
in vec4 vColor;
in vec4 vLocal;
in vec3 vShape;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    vec4 c = vColor;
#ifdef TEXTURED
    c *= texture(uTex, vUv);
#else
    vec2 q = abs(vLocal.xy) - vLocal.zw + vec2(vShape.x);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.x;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
#endif
#ifdef RADIAL
    if (vShape.z < 0.999) {
        float a = atan(vLocal.x, vLocal.y);
        if (a < 0.0) a += 6.2831853;
        if (a / 6.2831853 > vShape.z) discard;
    }
#endif
    if (c.a <= 0.003) discard;
    fragColor = c;
})";

// mesh() passes an identity model, so its vertices are already in world space and the normals
// arrive unturned.
const char* kVertMesh = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProj;
uniform mat4 uModel;
out vec3 vNormal;
out float vHeight;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vNormal = mat3(uModel) * aNormal;
    vHeight = w.y;
    gl_Position = uViewProj * w;
})";

// One fixed light: a face turned to it gets 0.58 + 0.48 = 1.06 times its colour, one turned away
// 0.58, and the rim adds up to 0.08 where the normal has no z part. kVertBox repeats these
// numbers, so change both together or boxes and meshes will be lit differently. The normal is
// normalised again because interpolation between vertices shortens it.
const char* kFragMesh = R"(precision mediump float;
in vec3 vNormal;
in float vHeight;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    vec3 toLight = normalize(vec3(-0.35, 0.7, -0.65));
    float diffuse = max(dot(n, toLight), 0.0);
    float edge = 1.0 - abs(n.z);
    float rim = edge * edge * edge * 0.08;
    vec3 c = uColor.rgb * (0.58 + 0.48 * diffuse) + rim;
    fragColor = vec4(c, uColor.a);
})";

// A box's faces are flat, so its light is the same across each face: the mesh's light, worked out
// once per vertex and passed on unchanged, leaves the rasteriser only a colour to write.
const char* kVertBox = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform vec4 uColor;
flat out vec4 vColor;
void main() {
    vec3 n = normalize(mat3(uModel) * aNormal);
    vec3 toLight = normalize(vec3(-0.35, 0.7, -0.65));
    float diffuse = max(dot(n, toLight), 0.0);
    float edge = 1.0 - abs(n.z);
    float rim = edge * edge * edge * 0.08;
    vColor = vec4(uColor.rgb * (0.58 + 0.48 * diffuse) + rim, uColor.a);
    gl_Position = uViewProj * (uModel * vec4(aPos, 1.0));
})";

const char* kFragBox = R"(precision mediump float;
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
})";

// One instance per grain: the four corners are shared and the other attributes step once per
// grain. The part of the velocity along the view is removed, since it can't be seen as a trail.
// With a radius of 0.1, a speed of 10 and uStreak 0.02, the trail is 0.2: the quad's centre moves
// back by 0.1 and its half length becomes 0.2, so the front stays one radius ahead of the grain
// and the tail ends 0.3 behind it.
const char* kVertParticles = R"(layout(location = 0) in vec2 aCorner;
layout(location = 1) in float aX;
layout(location = 2) in float aY;
layout(location = 3) in float aZ;
layout(location = 4) in float aSize;
layout(location = 5) in vec4 aColor;
layout(location = 6) in float aLife;
layout(location = 7) in float aStart;
layout(location = 8) in float aVx;
layout(location = 9) in float aVy;
layout(location = 10) in float aVz;
uniform mat4 uViewProj;
uniform vec3 uForward;
uniform float uStreak;
uniform int uByIndex;
uniform vec3 uRight;
uniform vec3 uUp;
uniform float uScale;
uniform float uTime;
uniform int uUsePalette;
uniform vec3 uPalette[3];
out vec2 vCorner;
flat out vec4 vColor;
void main() {
    vec3 v = vec3(aVx, aVy, aVz);
    vec3 vs = v - dot(v, uForward) * uForward;
    float speed = length(vs);
    vec3 along = speed > 1e-4 ? vs / speed : uUp;
    vec3 side = normalize(cross(uForward, along));
    float r = aSize * 0.5 * uScale;
    // A short trail, only where it reads: a slow grain is a disc, a fast one is stretched by its
    // motion over uStreak seconds up to three radii (a longer one only adds pixels to fill).
    float trail = speed * uStreak;
    trail = trail < r ? 0.0 : min(trail, 3.0 * r);
    vec3 p = vec3(aX, aY, aZ) - along * (trail * 0.5) + aCorner.x * side * r + aCorner.y * along * (r + trail * 0.5);
    vCorner = aCorner;
    // The moment of emission is the same every frame for a grain: its colour stays put.
    float born = floor((uTime - (aStart - aLife)) * 240.0 + 0.5);
    // A burst is born in one moment and dies together, so its grains keep their index.
    uint h = uint(int(mod(born, 65536.0)) + gl_InstanceID * uByIndex) * 2654435761u;
    h ^= h >> 15;
    vec4 c = aColor;
    if (uUsePalette == 1) c = vec4(uPalette[int(h % 3u)], 1.0);
    else c.rgb *= 0.9 + 0.2 * float(h % 17u) / 16.0;
    vColor = c;
    gl_Position = uViewProj * vec4(p, 1.0);
})";

// The corners run from -1 to 1, so the unit circle cuts a disc out of the quad, or an ellipse once
// the quad is stretched. The trailing side, where y is negative, darkens by up to 18 %.
const char* kFragParticles = R"(precision mediump float;
in vec2 vCorner;
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = dot(vCorner, vCorner);
    if (r > 1.0) discard;
    fragColor = vec4(vColor.rgb * (1.0 - 0.18 * max(vCorner.y * -1.0, 0.0)), vColor.a);
})";

// Grains as single points: one vertex per grain of one interleaved buffer (position and size,
// colour, remaining and start lifetime, velocity). The point covers the grain's disc, stretched
// along its screen velocity by a short trail where the grain is fast; the fragments outside that
// ellipse are dropped. One vertex and one primitive per grain keeps software GL fast, where the
// vertex work and each primitive's setup run on one thread.
const char* kVertPoints = R"(layout(location = 0) in vec4 aPosSize;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aLife;
layout(location = 3) in vec3 aVel;
uniform mat4 uViewProj;
uniform vec3 uForward;
uniform vec3 uRight;
uniform vec3 uUp;
uniform float uStreak;
uniform float uScale;
uniform float uTime;
uniform float uPixels;
uniform int uUsePalette;
uniform vec3 uPalette[3];
flat out vec4 vColor;
flat out vec3 vShape;
void main() {
    // The moment of emission is the same every frame for a grain: its colour stays put.
    float born = floor((uTime - (aLife.y - aLife.x)) * 240.0 + 0.5);
    uint h = uint(int(mod(born, 65536.0))) * 2654435761u;
    h ^= h >> 15;
    vec4 c = aColor;
    if (uUsePalette == 1) c = vec4(uPalette[int(h % 3u)], 1.0);
    else if (uStreak > 0.0) c.rgb *= 0.9 + 0.2 * float(h % 17u) / 16.0;
    vColor = c;
    vec3 vs = aVel - dot(aVel, uForward) * uForward;
    float speed = length(vs);
    float r = aPosSize.w * 0.5 * uScale;
    // A short trail, only where it reads: a slow grain is a disc, a fast one is stretched by its
    // motion over uStreak seconds, up to three radii (a longer one only adds pixels to fill).
    float trail = speed * uStreak;
    trail = trail < r ? 0.0 : min(trail, 3.0 * r);
    vec3 along = trail > 0.0 ? vs / speed : uUp;
    gl_Position = uViewProj * vec4(aPosSize.xyz - along * (trail * 0.5), 1.0);
    float len = 2.0 * r + trail;
    gl_PointSize = max(1.5, len * uPixels / max(gl_Position.w, 0.01));
    // The trail's direction in point coordinates (y down) and the grain's width over its length.
    vShape = vec3(normalize(vec2(dot(along, uRight), -dot(along, uUp))), 2.0 * r / len);
})";

// A point is a square, so the stretched shape is cut out here: a runs along the trail and s across
// it, divided by width over length. With a radius of 1 and a trail of 2, the length is 4 and the
// ratio 0.5, so the ellipse reaches the square's edge along the trail but half as far across it.
const char* kFragPoints = R"(precision mediump float;
flat in vec4 vColor;
flat in vec3 vShape;
out vec4 fragColor;
void main() {
    vec2 c = gl_PointCoord * 2.0 - 1.0;
    float a = dot(c, vShape.xy);
    float s = (c.x * vShape.y - c.y * vShape.x) / vShape.z;
    if (a * a + s * s > 1.0) discard;
    // The trailing end is a little darker.
    fragColor = vec4(vColor.rgb * (1.0 - 0.18 * max(-a, 0.0)), vColor.a);
})";

// Above this many grains in one call, particles() drops the trails of its points; exactly 6000
// still have them. Bursts don't look at it.
constexpr std::size_t kPointThreshold = 6000;

// A plain rectangle at least this large (pixels) that covers whole pixels with an opaque colour is
// drawn on its own without blending (the sky, full bands): the same pixels, without reading back
// what is under them.
constexpr float kOpaqueArea = 16384.f;

// A fractional edge gives the border pixels an alpha below 1, for instance 0.75 where the pixel
// centre lies a quarter pixel inside. Drawn without blending, such a pixel would take the full
// colour, so those rectangles must stay on the blended path.
bool wholePixels(const Rect& r) {
    return std::floor(r.x) == r.x && std::floor(r.y) == r.y && std::floor(r.width) == r.width &&
           std::floor(r.height) == r.height;
}

// The shaders are written once, in the GLSL that OpenGL 3.3 core and OpenGL ES 3.0 (WebGL 2) share;
// only the version line differs.
#if defined(__EMSCRIPTEN__)
constexpr const char* kShaderVersion = "#version 300 es\n";
#else
constexpr const char* kShaderVersion = "#version 330 core\n";
#endif

// Returns 0 with the reason in error when the source does not compile. The three strings are read
// as one text in this order: the version line has to come first, and the defines have to stand
// before the #ifdef lines that test them.
unsigned compile(GLenum type, const char* src, const char* defines, std::string& error) {
    const GLuint s = glCreateShader(type);
    const char* sources[] = {kShaderVersion, defines, src};
    glShaderSource(s, 3, sources, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// `defines`: lines put before the fragment shader's source, which select its variant.
unsigned program(const char* vs, const char* fs, std::string& error, const char* defines = "") {
    // The vertex shader gets no defines, so variants of a program share one vertex stage and one
    // set of outputs.
    const unsigned v = compile(GL_VERTEX_SHADER, vs, "", error);
    if (!v) return 0;
    const unsigned f = compile(GL_FRAGMENT_SHADER, fs, defines, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting an attached shader only marks it; GL frees it together with the program, so no
    // shader handle has to be kept.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader link: ") + log;
        return 0;
    }
    return p;
}

// Clamping first keeps a part outside 0 to 1 from wrapping round, and the added half rounds to
// nearest: 0.5 gives 127.5 + 0.5 = 128.
std::uint8_t byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
}

// Gives -1 for a uniform the linker has dropped as unused, and the glUniform calls ignore -1. That
// lets flush2D set uTex without asking whether the variant samples a texture.
GLint loc(unsigned prog, const char* name) {
    return glGetUniformLocation(prog, name);
}

// Six faces of two triangles make 36 vertices, the count box() draws. The sides are 1 long and
// centred on the origin, so the model matrix carries the size. Corners are repeated for each face
// because each face needs its own normal.
std::vector<MeshVertex> unitCube() {
    std::vector<MeshVertex> v;
    const glm::vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& normal : n) {
        // a is an axis lying in the face: Y for the two X faces, X for the others; b completes the
        // pair. For the +Z face, a = (1, 0, 0) and b = (0, 1, 0), so the first corner is (-0.5,
        // -0.5, 0.5).
        const glm::vec3 a = glm::abs(normal).x > 0.5f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
        const glm::vec3 b = glm::cross(normal, a);
        const glm::vec3 c = normal * 0.5f;
        const glm::vec3 p[4] = {c - a * 0.5f - b * 0.5f, c + a * 0.5f - b * 0.5f, c + a * 0.5f + b * 0.5f,
                                c - a * 0.5f + b * 0.5f};
        for (int i : {0, 1, 2, 0, 2, 3})
            v.push_back({p[i], normal});
    }
    return v;
}

// Acts on the vertex array and buffer bound at the time of the call, and the vertex array
// remembers that buffer with each pointer, so bind both first. Slots 0 and 1 are the aPos and
// aNormal of the box and mesh shaders.
void meshLayout() {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
}

} // namespace

Renderer::Renderer() = default;

Renderer::~Renderer() {
    release();
}

// Needs the GL context to be current. prog2D_[0] tells whether there are objects to delete; it is
// zeroed at the end, so a second call, such as the destructor's after an explicit release, does
// nothing to GL.
void Renderer::release() {
    text_.reset();
    if (!prog2D_[0]) return;
    for (unsigned p : prog2D_)
        glDeleteProgram(p);
    glDeleteProgram(progMesh_);
    glDeleteProgram(progBox_);
    glDeleteProgram(progParticles_);
    glDeleteProgram(progPoints_);
    glDeleteVertexArrays(1, &vaoPoints_);
    const unsigned vaos[] = {vao2D_, vaoBox_, vaoMesh_, vaoParticles_};
    glDeleteVertexArrays(4, vaos);
    const unsigned vbos[] = {vbo2D_, vboBox_, vboMesh_, vboCorner_};
    glDeleteBuffers(4, vbos);
    glDeleteBuffers(10, vboP_);
    glDeleteBuffers(1, &vboPoints_);
    glDeleteTextures(1, &atlas_);
    glDeleteTextures(1, &white_);
    std::fill(std::begin(prog2D_), std::end(prog2D_), 0U);
}

// Builds the GL objects afresh, and the CPU side has to forget what lived in the old ones: an
// entry left in iconCells_ would point at an empty cell of the new atlas and its icon would not
// show. Queued quads and grains are dropped without being drawn. The sprite source is kept, so
// icons are painted again at their next use.
bool Renderer::recreate(std::string& error) {
    release();
    iconCells_.clear();
    nextCell_ = 0;
    particleCapacity_ = 0;
    boundTex_ = 0;
    batch_.clear();
    points_.clear();
    return init(error);
}

bool Renderer::init(std::string& error) {
    // flush2D computes the index into this order, adding 2 for a texture and 1 for a radial fill,
    // so index 3 has both.
    const char* variants[4] = {"", "#define RADIAL\n", "#define TEXTURED\n",
                               "#define TEXTURED\n#define RADIAL\n"};
    for (int i = 0; i < 4; ++i)
        prog2D_[i] = program(kVert2D, kFrag2D, error, variants[i]);
    progMesh_ = program(kVertMesh, kFragMesh, error);
    progBox_ = program(kVertBox, kFragBox, error);
    progParticles_ = program(kVertParticles, kFragParticles, error);
    progPoints_ = program(kVertPoints, kFragPoints, error);
    // The programs are all tried before this test, so when several fail, error holds the reason of
    // the last one.
    if (!prog2D_[0] || !prog2D_[1] || !prog2D_[2] || !prog2D_[3] || !progMesh_ || !progBox_ ||
        !progParticles_ || !progPoints_)
        return false;

    glGenVertexArrays(1, &vao2D_);
    glGenBuffers(1, &vbo2D_);
    glBindVertexArray(vao2D_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo2D_);
    const auto stride = static_cast<GLsizei>(sizeof(V2));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(V2, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(V2, u)));
    glEnableVertexAttribArray(2);
    // Normalised bytes: 128 reaches the shader as 128 / 255, about 0.502. This undoes the packing
    // done by byte().
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(V2, rgba)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(V2, lx)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(V2, radius)));

    const auto cube = unitCube();
    glGenVertexArrays(1, &vaoBox_);
    glGenBuffers(1, &vboBox_);
    glBindVertexArray(vaoBox_);
    glBindBuffer(GL_ARRAY_BUFFER, vboBox_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cube.size() * sizeof(MeshVertex)), cube.data(),
                 GL_STATIC_DRAW);
    meshLayout();

    // The same layout over a buffer that mesh() refills. The vertex array records the buffer's
    // name, not its storage, so new data there needs no new pointers.
    glGenVertexArrays(1, &vaoMesh_);
    glGenBuffers(1, &vboMesh_);
    glBindVertexArray(vaoMesh_);
    glBindBuffer(GL_ARRAY_BUFFER, vboMesh_);
    meshLayout();

    glGenVertexArrays(1, &vaoParticles_);
    glGenBuffers(1, &vboCorner_);
    glGenBuffers(10, vboP_);
    glBindVertexArray(vaoParticles_);
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1}; // one strip of two triangles
    glBindBuffer(GL_ARRAY_BUFFER, vboCorner_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Slots 1 to 10 take x, y, z, size, colour, remaining life, start life and the three velocity
    // parts, one buffer each. particles() lists its arrays in the same order, so a change here has
    // to be made there and in the shader's locations too.
    for (int i = 0; i < 10; ++i) {
        glBindBuffer(GL_ARRAY_BUFFER, vboP_[i]);
        const GLuint a = static_cast<GLuint>(i + 1);
        glEnableVertexAttribArray(a);
        // The colour is four bytes and the others are one float, so each array takes 4 bytes per
        // grain; particles() relies on that for its upload size.
        if (i == 4) {
            glVertexAttribPointer(a, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
        } else {
            glVertexAttribPointer(a, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        // Steps once per instance. The corner in slot 0 keeps the default of stepping once per
        // vertex, so the four corners are run through for each grain.
        glVertexAttribDivisor(a, 1);
    }
    glGenVertexArrays(1, &vaoPoints_);
    glGenBuffers(1, &vboPoints_);
    glBindVertexArray(vaoPoints_);
    glBindBuffer(GL_ARRAY_BUFFER, vboPoints_);
    const auto pointStride = static_cast<GLsizei>(sizeof(PointVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, pointStride,
                          reinterpret_cast<void*>(offsetof(PointVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, pointStride,
                          reinterpret_cast<void*>(offsetof(PointVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, pointStride,
                          reinterpret_cast<void*>(offsetof(PointVertex, remaining)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, pointStride,
                          reinterpret_cast<void*>(offsetof(PointVertex, vx)));
    glBindVertexArray(0);

    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    // Cells start out as transparent texels; without data the texture's contents would be
    // undefined.
    std::vector<std::uint8_t> empty(static_cast<std::size_t>(kAtlasSize) * kAtlasSize * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSize, kAtlasSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 empty.data());
    // This filter reads the smaller mip levels, so they have to be rebuilt after each change of
    // the atlas, as iconUv does.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenerateMipmap(GL_TEXTURE_2D);
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const std::uint8_t w[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, w);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Comes after the GL objects are made. If it fails, they stay in place and release() still
    // finds them, because prog2D_[0] is set.
    text_ = std::make_unique<TextCache>(SANDBAG_FONT_DIR);
    if (!text_->ok()) {
        error = text_->error();
        return false;
    }
    return true;
}

void Renderer::beginFrame(int drawableW, int drawableH, int viewX, int viewY, int viewW, int viewH,
                          Color letterbox, glm::vec2 shake) {
    ++frame_;
    viewX_ = viewX;
    viewY_ = viewY;
    // At least 1, because the 2D shader divides by the view's size.
    viewW_ = std::max(1, viewW);
    viewH_ = std::max(1, viewH);
    // glClear obeys the scissor, and the last frame left it on the view. With it off, the bars at
    // the sides are cleared as well.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, drawableW, drawableH);
    glClearColor(letterbox.r, letterbox.g, letterbox.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewX_, viewY_, viewW_, viewH_);
    // The viewport moves with the shake while the scissor stays, so the picture never spills onto
    // the bars. Rounding to whole pixels keeps rectangles that lie on whole pixels there, which
    // the unblended path in quad() depends on.
    glViewport(viewX_ + static_cast<int>(std::lround(shake.x)),
               viewY_ + static_cast<int>(std::lround(shake.y)), viewW_, viewH_);
    glEnable(GL_BLEND);
    // Set by hand to match the call above, since setBlend() skips a change it believes is already
    // made.
    blend_ = true;
    // Alpha has its own factors so that an opaque surface stays opaque: 0.5 drawn over 1 gives 0.5
    // + 1 * 0.5 = 1, whereas weighting it like the colours would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    boundTex_ = 0;
}

void Renderer::endFrame() {
    // Runs before collect, so whatever that does to cached text cannot touch a texture that queued
    // quads still name.
    flush2D();
    text_->collect(frame_);
}

// Keeps a copy of GL's blend switch to save calls. Code that changes GL_BLEND directly has to
// update blend_ too, as beginFrame does, or a later call here may be skipped wrongly.
void Renderer::setBlend(bool on) {
    if (on == blend_) return;
    blend_ = on;
    if (on) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
}

// Only notes the texture for the quads that follow; the GL bind happens in flush2D. On a change
// the waiting quads go out first, before boundTex_ is overwritten, because the flush draws them
// with the value it finds there. Call it before quad().
void Renderer::bindTexture(unsigned tex) {
    if (tex == boundTex_) return;
    flush2D();
    boundTex_ = tex;
}

void Renderer::flush2D() {
    // Grains go out before the quads: particles() adds to its queue only while no quads wait, so
    // quads present together with grains were asked for later.
    flushGrains();
    if (batch_.empty()) return;
    glDisable(GL_DEPTH_TEST);
    // Blending is off only for the single opaque quad that quad() sends by itself.
    setBlend(!batchOpaque_);
    // Texture 0 is the white one of the shapes, drawn from their distance; any other is sampled.
    const unsigned prog = prog2D_[(boundTex_ ? 2 : 0) + (batchRadial_ ? 1 : 0)];
    glUseProgram(prog);
    glUniform2f(loc(prog, "uView"), static_cast<float>(viewW_), static_cast<float>(viewH_));
    glUniform1i(loc(prog, "uTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, boundTex_ ? boundTex_ : white_);
    glBindVertexArray(vao2D_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo2D_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_.size() * sizeof(V2)), batch_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch_.size()));
    batch_.clear();
    // Both flags describe one batch and start again with the next; a radial flag left set would
    // make later plain quads pay for the angle test.
    batchRadial_ = false;
    batchOpaque_ = false;
}

// Queues two triangles for a rectangle whose x and y are its bottom left corner. The caller must
// have chosen the texture with bindTexture() first. mode is 1 for shapes and 0 for sampled quads,
// and here it keeps sampled quads, whose texels may be transparent, off the unblended path.
void Renderer::quad(const Rect& r, glm::vec4 uv, Color top, Color bottom, float radius, float mode,
                    float fill) {
    const float hx = r.width * 0.5f, hy = r.height * 0.5f;
    auto vert = [&](float x, float y, float u, float v, Color c) {
        V2 p{};
        p.x = r.x + x;
        p.y = r.y + y;
        p.u = u;
        p.v = v;
        p.rgba[0] = byte(c.r);
        p.rgba[1] = byte(c.g);
        p.rgba[2] = byte(c.b);
        p.rgba[3] = byte(c.a);
        // Offsets from the centre, which the shader compares with the half size: in a 100 by 40
        // quad the top right corner gets (50, 20) with half size (50, 20), a distance of 0 when
        // the radius is 0.
        p.lx = x - hx;
        p.ly = y - hy;
        p.hx = hx;
        p.hy = hy;
        p.radius = radius;
        p.mode = mode;
        p.fill = fill;
        return p;
    };
    // uv: u0, v0 (bottom), u1, v1 (top).
    // Inside a shape whose edges lie between pixels every pixel centre is at least half a pixel
    // in, so the shape's edge leaves its colour's alpha whole.
    const bool opaque = mode > 0.5f && radius == 0.f && fill >= 0.999f && byte(top.a) == 255 &&
                        byte(bottom.a) == 255 && r.width * r.height >= kOpaqueArea && wholePixels(r);
    // The opaque flag holds for a whole batch, so what waits is sent first, blended, and this quad
    // then goes alone. By area, a 540 by 30 band (16200) stays in the batch, while 540 by 31
    // (16740) is drawn on its own.
    if (opaque) flush2D();
    // One radial gauge switches its whole batch to the radial program; full quads in that batch
    // skip the angle test through the same 0.999 limit in the shader.
    if (fill < 0.999f) batchRadial_ = true;
    // The bottom two corners take one colour and the top two the other, so interpolation makes the
    // vertical gradient.
    const V2 a = vert(0, 0, uv.x, uv.y, bottom), b = vert(r.width, 0, uv.z, uv.y, bottom);
    const V2 c = vert(r.width, r.height, uv.z, uv.w, top), d = vert(0, r.height, uv.x, uv.w, top);
    batch_.insert(batch_.end(), {a, b, c, a, c, d});
    if (opaque) {
        batchOpaque_ = true;
        flush2D();
    }
}

void Renderer::rect(const Rect& r, Color c) {
    bindTexture(0);
    quad(r, {0, 0, 1, 1}, c, c, 0.f, 1.f, 1.f);
}

void Renderer::gradient(const Rect& r, Color top, Color bottom) {
    bindTexture(0);
    quad(r, {0, 0, 1, 1}, top, bottom, 0.f, 1.f, 1.f);
}

void Renderer::roundedRect(const Rect& r0, float radius, Color c, FillMethod fill, float amount) {
    bindTexture(0);
    Rect r = r0;
    float radial = 1.f;
    // A linear gauge keeps its rounded ends: the shape shrinks rather than being cut.
    if (fill == FillMethod::Horizontal) {
        r.width *= amount;
        // Less than half a pixel wide is treated as empty, so an amount of 0 draws nothing.
        if (r.width < 0.5f) return;
    } else if (fill == FillMethod::Vertical) {
        r.height *= amount;
        if (r.height < 0.5f) return;
    } else if (fill == FillMethod::Radial) {
        radial = amount;
    }
    // Taken after the gauge has shrunk, since a radius above half a side would break the distance
    // formula: a 200 by 60 bar with radius 30 at amount 0.25 becomes 50 wide, and its radius drops
    // to 25.
    radius = std::min({radius, r.width * 0.5f, r.height * 0.5f});
    quad(r, {0, 0, 1, 1}, c, c, radius, 1.f, radial);
}

// The first use of a name paints its icon and uploads it into the next free cell; later uses find
// the cell in iconCells_. Cells are not given back before recreate(). Once all 144 are taken, a
// new name gets a zero uv and is not remembered. sprites_ must be set, which holds for sprite():
// without a source it treats the name as a rectangle and never comes here.
void Renderer::iconUv(const std::string& name, glm::vec4& uv) {
    auto it = iconCells_.find(name);
    if (it == iconCells_.end()) {
        if (nextCell_ >= kAtlasCells * kAtlasCells) {
            uv = {0, 0, 0, 0};
            return;
        }
        const int cell = nextCell_++;
        auto pixels = sprites_->paintIcon(name);
        // Fixes the length whatever the source returned, so the row copies below stay in range;
        // missing bytes become 0, which is transparent.
        pixels.resize(static_cast<std::size_t>(kIconSize) * kIconSize * 4);
        // Painted top row first; the atlas keeps rows bottom up like the rest of GL.
        std::vector<std::uint8_t> flipped(pixels.size());
        const std::size_t stride = static_cast<std::size_t>(kIconSize) * 4;
        for (int y = 0; y < kIconSize; ++y)
            std::copy_n(pixels.data() + stride * static_cast<std::size_t>(kIconSize - 1 - y), stride,
                        flipped.data() + stride * static_cast<std::size_t>(y));
        // Queued quads may sample the atlas, so they are drawn before its contents change.
        flush2D();
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Cells fill row by row from the bottom left: cell 13 has column 1 and row 1, so its first
        // texel is (128, 128).
        glTexSubImage2D(GL_TEXTURE_2D, 0, (cell % kAtlasCells) * kIconSize, (cell / kAtlasCells) * kIconSize,
                        kIconSize, kIconSize, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        it = iconCells_.emplace(name, cell).first;
    }
    const float s = 1.f / kAtlasCells;
    // Half a texel in so that neighbouring icons never bleed in.
    const float e = 0.5f / kAtlasSize;
    // For cell 13 both u and v run from 1/12 to 2/12, about 0.083 to 0.167, before the half texel
    // is taken off each side.
    const float u = static_cast<float>(it->second % kAtlasCells) * s,
                v = static_cast<float>(it->second / kAtlasCells) * s;
    uv = {u + e, v + e, u + s - e, v + s - e};
}

// Shapes end in roundedRect and need no texture; only an icon goes on to the atlas below the
// switch. With no sprite source set, each name is drawn as a plain rectangle.
void Renderer::sprite(const std::string& name, const Rect& r, Color c, FillMethod fill, float amount) {
    const SpriteShape shape = sprites_ ? sprites_->shape(name) : SpriteShape::Rect;
    switch (shape) {
    case SpriteShape::Rect:
        roundedRect(r, 0.f, c, fill, amount);
        return;
    case SpriteShape::Rounded:
        // The radius grows with the shorter side: 100 by 300 gives 16 + 6 = 22. On very small
        // rectangles roundedRect cuts it to half a side.
        roundedRect(r, std::min(r.width, r.height) * 0.16f + 6.f, c, fill, amount);
        return;
    case SpriteShape::Pill:
        roundedRect(r, std::min(r.width, r.height) * 0.5f, c, fill, amount);
        return;
    case SpriteShape::Circle:
        roundedRect(r, std::min(r.width, r.height) * 0.5f, c, fill, amount);
        return;
    case SpriteShape::SwitchOn:
    case SpriteShape::SwitchOff: {
        // A pill for the track and a white knob with a margin of 5 around it; fill and amount are
        // ignored. In a 100 by 50 switch the knob is 40 across and starts at x + 55 when on, x + 5
        // when off.
        roundedRect(r, r.height * 0.5f, c);
        const float d = r.height - 10.f;
        const float x = shape == SpriteShape::SwitchOn ? r.x + r.width - d - 5.f : r.x + 5.f;
        roundedRect({x, r.y + 5.f, d, d}, d * 0.5f, Color::white());
        return;
    }
    case SpriteShape::Icon:
        break;
    }
    glm::vec4 uv;
    iconUv(name, uv);
    bindTexture(atlas_);
    // Icons keep their square shape inside whatever rectangle they get.
    const float side = std::min(r.width, r.height);
    Rect sq{r.x + (r.width - side) * 0.5f, r.y + (r.height - side) * 0.5f, side, side};
    float radial = 1.f;
    // The rectangle and its uv shrink together, so the icon is cut rather than squeezed: at 0.25
    // the left quarter of the picture fills the left quarter of the square.
    if (fill == FillMethod::Horizontal) {
        sq.width *= amount;
        uv.z = uv.x + (uv.z - uv.x) * amount;
    } else if (fill == FillMethod::Vertical) {
        sq.height *= amount;
        uv.w = uv.y + (uv.w - uv.y) * amount;
    } else if (fill == FillMethod::Radial) {
        radial = amount;
    }
    quad(sq, uv, c, c, 0.f, 0.f, radial);
}

// The width before text() shrinks a label to its box, or 0 when the cache has nothing for it. The
// size is rounded just as in text(), 17.6 to 18, so both ask the cache for the same entry.
float Renderer::textWidth(const std::string& s, const std::string& font, float pixelSize) {
    const auto* t = text_->get(s, font, static_cast<int>(std::lround(pixelSize)), frame_);
    return t ? static_cast<float>(t->width) : 0.f;
}

void Renderer::text(const std::string& s, const std::string& font, float pixelSize, const Rect& r, Color c,
                    TextAlign align) {
    const auto* t = text_->get(s, font, static_cast<int>(std::lround(pixelSize)), frame_);
    if (!t) return;
    float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
    // A label wider than its box shrinks to fit rather than spilling out.
    if (r.width > 1.f && w > r.width) {
        // Width and height take the same factor, so letters keep their proportions: 300 by 30 in a
        // box 200 wide becomes 200 by 20. A box 1 pixel wide or less sets no limit.
        const float k = r.width / w;
        w *= k;
        h *= k;
    }
    float x = r.x + (r.width - w) * 0.5f;
    if (align == TextAlign::Left) x = r.x;
    if (align == TextAlign::Right) x = r.x + r.width - w;
    const float y = r.y + (r.height - h) * 0.5f;
    bindTexture(t->id);
    // v runs from 1 at the bottom to 0 at the top because the text's first row is its top one. The
    // corner is rounded so that, at full size, texels fall on whole pixels.
    quad({std::round(x), std::round(y), w, h}, {0, 1, 1, 0}, c, c, 0.f, 0.f, 1.f);
}

// The camera holds until the next call, also across frames. The three axes must have length 1, as
// the grain shaders project velocities onto them. pixelsPerUnit is meant for depth 1, and the
// point shader divides by clip w: 960 at depth 12 gives 80 pixels per unit.
void Renderer::setCamera(const glm::mat4& viewProjection, const glm::vec3& right, const glm::vec3& up,
                         const glm::vec3& forward, float pixelsPerUnit) {
    flushGrains(); // queued grains are seen through the camera they were given with
    pixelsPerUnit_ = pixelsPerUnit;
    viewProj_ = viewProjection;
    camForward_ = forward;
    camRight_ = right;
    camUp_ = up;
}

void Renderer::box(const glm::mat4& model, Color c) {
    // What was queued earlier belongs under the box, so it is drawn now. The depth test switched
    // on next stays on after the call; flush2D turns it off again for quads.
    flush2D();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // An opaque colour replaces what is behind it: blending would only read the pixel back.
    setBlend(c.a < 1.f);
    glUseProgram(progBox_);
    glUniformMatrix4fv(loc(progBox_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj_));
    glUniformMatrix4fv(loc(progBox_, "uModel"), 1, GL_FALSE, glm::value_ptr(model));
    glUniform4f(loc(progBox_, "uColor"), c.r, c.g, c.b, c.a);
    glBindVertexArray(vaoBox_);
    glDrawArrays(GL_TRIANGLES, 0, 36);
}

// Draws triangles given in world space, three vertices each, uploading them again at each call.
void Renderer::mesh(const std::vector<MeshVertex>& triangles, Color c) {
    if (triangles.empty()) return;
    flush2D();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // A translucent mesh still writes depth, so draw it after whatever should show through it.
    setBlend(c.a < 1.f);
    glUseProgram(progMesh_);
    const glm::mat4 identity(1.f);
    glUniformMatrix4fv(loc(progMesh_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj_));
    glUniformMatrix4fv(loc(progMesh_, "uModel"), 1, GL_FALSE, glm::value_ptr(identity));
    glUniform4f(loc(progMesh_, "uColor"), c.r, c.g, c.b, c.a);
    glBindVertexArray(vaoMesh_);
    glBindBuffer(GL_ARRAY_BUFFER, vboMesh_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(MeshVertex)),
                 triangles.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size()));
}

// Ordinary emitters are copied into the point queue and drawn later, so their arrays may change
// once this returns. A burst is drawn at once as instanced quads. Missing velocity arrays count as
// zero for points.
void Renderer::particles(const ParticleView& v, const ParticlePalette* palette, float time, float sizeScale,
                         float streak, bool burst) {
    if (v.count == 0) return;
    if (!burst) {
        // Points, gathered from consecutive emitters drawn alike (same palette, scale, trail and
        // time) into one upload and one draw, unless the 2D batch took something since (it must
        // then come first). A dense cloud gets no trails: they would not show.
        float pal[9]{};
        // Stays zero without a palette, so two emitters that have none compare equal.
        if (palette) {
            for (int i = 0; i < 3; ++i) {
                pal[i * 3] = palette->grains[static_cast<std::size_t>(i)].r;
                pal[i * 3 + 1] = palette->grains[static_cast<std::size_t>(i)].g;
                pal[i * 3 + 2] = palette->grains[static_cast<std::size_t>(i)].b;
            }
        }
        const float trail = v.count > kPointThreshold ? 0.f : streak;
        GrainBatch& g = grains_;
        const bool alike = !points_.empty() && batch_.empty() && g.usePalette == (palette != nullptr) &&
                           std::equal(std::begin(pal), std::end(pal), std::begin(g.palette)) &&
                           g.scale == sizeScale && g.time == time && g.streak == trail;
        if (!alike) {
            // Must come before the settings change: the flush draws the waiting grains with what
            // it reads from grains_.
            flush2D();
            g.usePalette = palette != nullptr;
            std::copy(std::begin(pal), std::end(pal), std::begin(g.palette));
            g.scale = sizeScale;
            g.time = time;
            g.streak = trail;
        }
        const std::size_t first = points_.size();
        // Room to spare, so that a pour that grows by a few grains does not reallocate.
        if (first + v.count > points_.capacity()) points_.reserve((first + v.count) * 3 / 2);
        // With 1000 grains waiting and 500 more, the queue holds 1500 and has room for 2250. The
        // new grains are written from index 1000 on.
        points_.resize(first + v.count);
        PointVertex* out = points_.data() + first;
        for (std::size_t i = 0; i < v.count; ++i)
            out[i] = {v.px[i],
                      v.py[i],
                      v.pz[i],
                      v.size[i],
                      v.color[i],
                      v.remainingLifetime[i],
                      v.startLifetime[i],
                      v.vx ? v.vx[i] : 0.f,
                      v.vy ? v.vy[i] : 0.f,
                      v.vz ? v.vz[i] : 0.f};
        return;
    }
    // A burst (confetti) keeps its grains' colours by index: one instanced quad per grain.
    flush2D();
    // Grains are hidden behind the stage's solids but do not hide one another: no depth writes,
    // so the depth test can come before the shading. With a palette every grain is opaque.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    setBlend(palette == nullptr);
    const unsigned prog = progParticles_;
    glUseProgram(prog);
    glUniformMatrix4fv(loc(prog, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj_));
    glUniform1f(loc(prog, "uScale"), sizeScale);
    glUniform1f(loc(prog, "uTime"), time);
    glUniform1i(loc(prog, "uUsePalette"), palette ? 1 : 0);
    glUniform3fv(loc(prog, "uRight"), 1, glm::value_ptr(camRight_));
    glUniform3fv(loc(prog, "uUp"), 1, glm::value_ptr(camUp_));
    glUniform3fv(loc(prog, "uForward"), 1, glm::value_ptr(camForward_));
    glUniform1f(loc(prog, "uStreak"), streak);
    // Adds the instance index to the colour hash. Grains born at the same moment would otherwise
    // hash alike and share one colour.
    glUniform1i(loc(prog, "uByIndex"), 1);
    if (palette) {
        float p[9];
        for (int i = 0; i < 3; ++i) {
            p[i * 3] = palette->grains[static_cast<std::size_t>(i)].r;
            p[i * 3 + 1] = palette->grains[static_cast<std::size_t>(i)].g;
            p[i * 3 + 2] = palette->grains[static_cast<std::size_t>(i)].b;
        }
        glUniform3fv(loc(prog, "uPalette"), 3, p);
    }
    glBindVertexArray(vaoParticles_);
    const void* arrays[10] = {v.px, v.py, v.pz, v.size, v.color, v.remainingLifetime, v.startLifetime,
                              v.vx, v.vy, v.vz};
    // A float and a packed colour both take 4 bytes, so one size serves the ten arrays.
    const auto bytes = static_cast<GLsizeiptr>(v.count * 4);
    for (int i = 0; i < 10; ++i) {
        glBindBuffer(GL_ARRAY_BUFFER, vboP_[i]);
        // Orphan the old storage so the driver need not wait for the draw that used it.
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, arrays[i]);
    }
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(v.count));
    // Depth writes have to come back on: solids drawn later need them, and glClear leaves the
    // depth buffer alone while they are off.
    glDepthMask(GL_TRUE);
}

// Draws the waiting grains with the settings they share and the camera in force. It runs from
// flush2D and from setCamera, there before the new camera is stored.
void Renderer::flushGrains() {
    if (points_.empty()) return;
    const GrainBatch& g = grains_;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    // Palette colours get an alpha of 1 in the shader, so blending would change nothing; an
    // emitter's own colours may be translucent.
    setBlend(!g.usePalette);
    const unsigned prog = progPoints_;
    glUseProgram(prog);
    glUniformMatrix4fv(loc(prog, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj_));
    glUniform1f(loc(prog, "uScale"), g.scale);
    glUniform1f(loc(prog, "uTime"), g.time);
    // Turns a grain's length in world units into its point size in pixels.
    glUniform1f(loc(prog, "uPixels"), pixelsPerUnit_);
    glUniform1i(loc(prog, "uUsePalette"), g.usePalette ? 1 : 0);
    glUniform3fv(loc(prog, "uRight"), 1, glm::value_ptr(camRight_));
    glUniform3fv(loc(prog, "uUp"), 1, glm::value_ptr(camUp_));
    glUniform3fv(loc(prog, "uForward"), 1, glm::value_ptr(camForward_));
    glUniform1f(loc(prog, "uStreak"), g.streak);
    if (g.usePalette) glUniform3fv(loc(prog, "uPalette"), 3, g.palette);
    glBindVertexArray(vaoPoints_);
    glBindBuffer(GL_ARRAY_BUFFER, vboPoints_);
    // New storage each draw, so the driver need not wait for the draw that used the old one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points_.size() * sizeof(PointVertex)),
                 points_.data(), GL_STREAM_DRAW);
#if !defined(__EMSCRIPTEN__)
    glEnable(GL_PROGRAM_POINT_SIZE); // always on in OpenGL ES
#endif
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points_.size()));
    glDepthMask(GL_TRUE);
    // Clearing keeps the memory, so the next grains are usually written without a new allocation.
    points_.clear();
}

// Returns the view as RGBA bytes, top row first, viewW_ * viewH_ * 4 of them. It doesn't flush, so
// quads and grains still queued are missing; call it after endFrame.
std::vector<std::uint8_t> Renderer::readView() const {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(viewW_) * viewH_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(viewX_, viewY_, viewW_, viewH_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::vector<std::uint8_t> out(px.size());
    const std::size_t stride = static_cast<std::size_t>(viewW_) * 4;
    // GL hands over the bottom row first. In a view 960 high, output row 0 is copied from row 959.
    for (int y = 0; y < viewH_; ++y)
        std::copy_n(px.data() + stride * static_cast<std::size_t>(viewH_ - 1 - y), stride,
                    out.data() + stride * static_cast<std::size_t>(y));
    // Sets bytes 3, 7, 11 and so on, the alpha of each pixel, so the picture is opaque whatever
    // blending left there.
    for (std::size_t i = 3; i < out.size(); i += 4)
        out[i] = 255;
    return out;
}

} // namespace sb
