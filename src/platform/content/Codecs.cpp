/*
 * Holds the codec loaders that need no template parameter, along with the type names for error
 * messages and the object path lookup shared by the reference codecs. Problems are reported
 * through the load context and the loader returns, so one bad field does not end the load by
 * itself.
 */
#include "platform/content/Codecs.h"

#include "platform/scene/Transform.h"

namespace sb {

std::string jsonTypeName(const json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a bool";
    // Must come before the general number test, which is also true for integers.
    if (j.is_number_integer()) return "an integer";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "an array";
    return "an object";
}

void FieldCodec<glm::quat>::load(glm::quat& out, const json& j, LoadContext& ctx) {
    glm::vec3 e{0.f};
    // loadVector returns nothing, so a grown error list is the sign of failure. Without the check
    // a bad value would overwrite the rotation with the one for zero angles.
    const std::size_t before = ctx.errors->size();
    detail::loadVector<3>(e, j, ctx);
    if (ctx.errors->size() == before) out = Transform::quatFromEuler(e);
}

void FieldCodec<Color>::load(Color& out, const json& j, LoadContext& ctx) {
    if (j.is_string()) {
        auto c = Color::fromHex(j.get<std::string>());
        if (!c)
            return ctx.fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" +
                            j.get<std::string>() + "\"");
        out = *c;
        return;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // Alpha starts at 1, so [1, 0, 0] loads as opaque red.
        float v[4] = {1.f, 1.f, 1.f, 1.f};
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) return ctx.fail("expected numbers in the colour");
            v[i] = j[i].get<float>();
        }
        out = Color{v[0], v[1], v[2], v[3]};
        return;
    }
    ctx.fail("expected a colour, found " + jsonTypeName(j));
}

void FieldCodec<TemplateRef>::load(TemplateRef& out, const json& j, LoadContext& ctx) {
    if (j.is_null()) {
        out = TemplateRef();
        return;
    }
    if (!j.is_string()) return ctx.fail("expected a template path, found " + jsonTypeName(j));
    out.path = j.get<std::string>();
    // The path is stored first and stays in the field whatever the load returns.
    out.prefab = ctx.resources->loadTemplate(out.path, &ctx);
}

GameObject* resolveObjectPath(const json& j, LoadContext& ctx) {
    if (!j.is_string()) {
        ctx.fail("expected an object path, found " + jsonTypeName(j));
        return nullptr;
    }
    if (!ctx.resolveObject) {
        ctx.fail("object paths can only be used inside templates and scenes");
        return nullptr;
    }
    const std::string path = j.get<std::string>();
    GameObject* go = ctx.resolveObject(path);
    if (!go) ctx.fail("no object at path '" + path + "'");
    return go;
}

} // namespace sb
