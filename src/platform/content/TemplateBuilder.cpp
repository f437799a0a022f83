/*
 * Builds trees of game objects from JSON and copies such trees, both in two passes. buildObject
 * creates objects and components and queues each component's JSON; buildPrefab loads the queued
 * fields once the whole tree stands, so a field may refer to an object described further down.
 * Copying splits the same way: cloneTree makes the copies and records source-to-copy pairs in the
 * CopyContext, then cloneFields fills in the fields with that map. Problems are collected in the
 * LoadContext, and buildPrefab hands out a prefab only if the error count has not changed.
 */
#include "platform/content/Codecs.h"
#include "platform/content/Resources.h"
#include "platform/scene/GameObject.h"

namespace sb {

namespace {

// A component whose fields wait for the second pass. The component belongs to its object and data
// points into the caller's JSON, so both must stay alive and in place until then. The pointer is a
// copy, because ctx.pointer has moved on by the time the fields load.
struct PendingFields {
    Component* component;
    const TypeInfo* type;
    const json* data;
    std::string pointer;
};

// A new key must be added here and to the error message in buildObject, which spells out the same
// list.
bool isObjectKey(std::string_view k) {
    return k == "name" || k == "tag" || k == "active" || k == "transform" || k == "components" ||
           k == "children" || k == "template";
}

// Keys left out keep the object's current values, so on a template instance a lone "position"
// leaves the template's rotation and scale in place.
void applyTransform(GameObject& go, const json& t, LoadContext& ctx) {
    LoadContext::Scope s(ctx, "transform");
    if (!t.is_object()) return ctx.fail("expected an object with position, rotation and scale");
    for (auto it = t.begin(); it != t.end(); ++it) {
        LoadContext::Scope f(ctx, it.key());
        if (it.key() == "position") {
            // The codec starts from the current value, so a part it leaves unwritten is set back
            // unchanged.
            glm::vec3 p = go.transform().localPosition();
            FieldCodec<glm::vec3>::load(p, it.value(), ctx);
            go.transform().setLocalPosition(p);
        } else if (it.key() == "rotation") {
            glm::quat q = go.transform().localRotation();
            FieldCodec<glm::quat>::load(q, it.value(), ctx);
            go.transform().setLocalRotation(q);
        } else if (it.key() == "scale") {
            glm::vec3 sc = go.transform().localScale();
            FieldCodec<glm::vec3>::load(sc, it.value(), ctx);
            go.transform().setLocalScale(sc);
        } else {
            ctx.fail("unknown transform key '" + it.key() + "' (position, rotation, scale)");
        }
    }
}

// Returns null only for a non-object or an unusable template. Other mistakes are recorded and
// building goes on, so one run can report several; a non-null result therefore does not mean
// success, and buildPrefab compares error counts instead.
std::shared_ptr<GameObject> buildObject(const json& j, LoadContext& ctx,
                                        std::vector<PendingFields>& pending) {
    if (!j.is_object()) {
        ctx.fail("an object description must be a JSON object");
        return nullptr;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!isObjectKey(it.key())) {
            LoadContext::Scope s(ctx, it.key());
            ctx.fail("unknown key '" + it.key() +
                     "' (name, tag, active, transform, components, children, template)");
        }
    }
    std::shared_ptr<GameObject> go;
    if (auto t = j.find("template"); t != j.end()) {
        LoadContext::Scope s(ctx, "template");
        if (!t->is_string()) {
            ctx.fail("expected a template path");
            return nullptr;
        }
        auto prefab = ctx.resources->loadTemplate(t->get<std::string>(), &ctx);
        if (!prefab) return nullptr;
        CopyContext cc;
        cc.registry = ctx.registry;
        go = cloneTree(prefab->root(), cc);
        // Needs the finished map from cloneTree. The template's own fields are copied right here
        // and do not pass through the pending list.
        cloneFields(prefab->root(), cc);
    } else {
        go = std::make_shared<GameObject>("GameObject");
    }
    // The keys from here on are applied after the template, so they override what it brought.
    if (auto n = j.find("name"); n != j.end()) {
        LoadContext::Scope s(ctx, "name");
        if (n->is_string()) {
            go->setName(n->get<std::string>());
        } else {
            ctx.fail("expected a string");
        }
    }
    if (auto n = j.find("tag"); n != j.end()) {
        LoadContext::Scope s(ctx, "tag");
        if (n->is_string()) {
            go->setTag(n->get<std::string>());
        } else {
            ctx.fail("expected a string");
        }
    }
    if (auto n = j.find("active"); n != j.end()) {
        LoadContext::Scope s(ctx, "active");
        if (n->is_boolean()) {
            go->setActive(n->get<bool>());
        } else {
            ctx.fail("expected a bool");
        }
    }
    if (auto n = j.find("transform"); n != j.end()) applyTransform(*go, *n, ctx);
    if (auto comps = j.find("components"); comps != j.end()) {
        LoadContext::Scope s(ctx, "components");
        if (!comps->is_array()) {
            ctx.fail("expected an array of components");
        } else {
            for (std::size_t i = 0; i < comps->size(); ++i) {
                LoadContext::Scope ci(ctx, i);
                const json& cj = (*comps)[i];
                // The order of the tests matters: operator[] on a const json must not be given a
                // missing key.
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
                    ctx.fail("a component needs a \"type\"");
                    continue;
                }
                const std::string typeName = cj["type"].get<std::string>();
                const TypeInfo* info = ctx.registry->find(typeName);
                if (!info || !info->makeComponent) {
                    LoadContext::Scope ts(ctx, "type");
                    ctx.fail("unknown component type '" + typeName + "'");
                    continue;
                }
                // Each entry makes a new component; one of the same type that came with the
                // template is not looked up.
                auto c = info->makeComponent();
                // The type's default goes in first, so that an "order" key below can replace it.
                c->setExecutionOrder(info->executionOrder);
                if (auto e = cj.find("enabled"); e != cj.end()) {
                    if (e->is_boolean()) {
                        c->setEnabled(e->get<bool>());
                    } else {
                        LoadContext::Scope es(ctx, "enabled");
                        ctx.fail("expected a bool");
                    }
                }
                if (auto o = cj.find("order"); o != cj.end()) {
                    if (o->is_number_integer()) {
                        c->setExecutionOrder(o->get<int>());
                    } else {
                        LoadContext::Scope os(ctx, "order");
                        ctx.fail("expected an integer");
                    }
                }
                Component& added = go->addComponent(std::move(c), &info->name);
                pending.push_back({&added, info, &cj, ctx.pointer});
            }
        }
    }
    if (auto kids = j.find("children"); kids != j.end()) {
        LoadContext::Scope s(ctx, "children");
        if (!kids->is_array()) {
            ctx.fail("expected an array of objects");
        } else {
            for (std::size_t i = 0; i < kids->size(); ++i) {
                LoadContext::Scope ci(ctx, i);
                // The recursion shares the pending list, so an object's own fields load before
                // those of its children. A null child is left out and its siblings are still
                // built.
                if (auto child = buildObject((*kids)[i], ctx, pending))
                    go->transform().appendChild(std::move(child));
            }
        }
    }
    return go;
}

// In a template, paths are relative to the single root, and "" or "." means the root itself. In a
// scene the first segment picks a root by name: "UI/Panel/Button" selects root "UI" and then looks
// up "Panel/Button" below it.
GameObject* resolveIn(const std::vector<std::shared_ptr<GameObject>>& roots, bool isScene,
                      std::string_view path) {
    if (roots.empty()) return nullptr;
    if (!isScene) {
        if (path.empty() || path == ".") return roots.front().get();
        Transform* t = roots.front()->transform().find(path);
        return t ? &t->gameObject() : nullptr;
    }
    const auto slash = path.find('/');
    // Without a slash the count is npos, and substr then takes the whole path.
    const std::string_view first = path.substr(0, slash);
    for (const auto& r : roots) {
        if (r->name() != first) continue;
        if (slash == std::string_view::npos) return r.get();
        Transform* t = r->transform().find(path.substr(slash + 1));
        // Roots may share a name: if the rest of the path is not found under this one, the next
        // root of that name is tried.
        if (t) return &t->gameObject();
    }
    return nullptr;
}

} // namespace

std::shared_ptr<const Prefab> buildPrefab(const std::string& path, const json& doc, bool isScene,
                                          LoadContext& ctx) {
    std::vector<std::shared_ptr<GameObject>> roots;
    std::vector<PendingFields> pending;
    // The context may arrive with errors already in it, so only growth beyond this count is held
    // against this build.
    const std::size_t before = ctx.errors->size();
    if (isScene) {
        if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
            ctx.fail("a scene is an object with an \"objects\" array");
            return nullptr;
        }
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key() != "objects") {
                LoadContext::Scope s(ctx, it.key());
                ctx.fail("unknown key '" + it.key() + "' (objects)");
            }
        }
        LoadContext::Scope s(ctx, "objects");
        const json& objects = doc["objects"];
        for (std::size_t i = 0; i < objects.size(); ++i) {
            LoadContext::Scope oi(ctx, i);
            if (auto go = buildObject(objects[i], ctx, pending)) roots.push_back(std::move(go));
        }
    } else {
        if (auto go = buildObject(doc, ctx, pending)) roots.push_back(std::move(go));
    }
    // Field loading is skipped after structural errors, since references would be resolved against
    // an incomplete tree.
    if (ctx.errors->size() != before) return nullptr;
    // The lambda holds a reference to the local roots, so it must be removed from ctx before roots
    // is moved from or goes out of scope.
    ctx.resolveObject = [&roots, isScene](std::string_view p) { return resolveIn(roots, isScene, p); };
    const std::string savedPointer = ctx.pointer;
    for (const auto& p : pending) {
        ctx.pointer = p.pointer;
        // The three listed keys were already handled by buildObject and are not fields of the
        // component.
        loadFields(*p.type, static_cast<void*>(p.component), *p.data, ctx, {"type", "enabled", "order"});
    }
    ctx.pointer = savedPointer;
    ctx.resolveObject = nullptr;
    if (ctx.errors->size() != before) return nullptr;
    return std::make_shared<const Prefab>(path, std::move(roots));
}

// Copies structure and basic state only; component fields keep their fresh values until
// cloneFields runs. The maps in ctx hold raw pointers into the new tree, which the caller must
// keep alive through the returned pointer while using them.
std::shared_ptr<GameObject> cloneTree(const GameObject& src, CopyContext& ctx) {
    auto dst = std::make_shared<GameObject>(src.name());
    dst->setTag(src.tag());
    dst->setActive(src.activeSelf());
    dst->transform().setLocalPosition(src.transform().localPosition());
    dst->transform().setLocalRotation(src.transform().localRotation());
    dst->transform().setLocalScale(src.transform().localScale());
    ctx.objects[&src] = dst.get();
    for (std::size_t i = 0; i < src.componentCount(); ++i) {
        const Component& c = src.component(i);
        // typeid on the reference gives the component's actual class, not Component.
        const TypeInfo* info = ctx.registry ? ctx.registry->find(std::type_index(typeid(c))) : nullptr;
        if (!info || !info->makeComponent) continue; // only registered types can be copied
        auto copy = info->makeComponent();
        copy->setEnabled(c.enabled());
        copy->setExecutionOrder(c.executionOrder());
        Component& added = dst->addComponent(std::move(copy), &info->name);
        ctx.components[&c] = &added;
    }
    for (std::size_t i = 0; i < src.transform().childCount(); ++i) {
        dst->transform().appendChild(cloneTree(src.transform().child(i).gameObject(), ctx));
    }
    return dst;
}

// Walks the source, not the copy, and must be given the context that cloneTree filled for the same
// tree. Running it after the whole tree is copied lets references between objects be mapped in
// either direction.
void cloneFields(const GameObject& src, const CopyContext& ctx) {
    for (std::size_t i = 0; i < src.componentCount(); ++i) {
        const Component& c = src.component(i);
        auto it = ctx.components.find(&c);
        // Components that cloneTree skipped have no entry. An entry also proves that the registry
        // was set and knew the type, which is why neither is checked below.
        if (it == ctx.components.end()) continue;
        const TypeInfo* info = ctx.registry->find(std::type_index(typeid(c)));
        copyFields(*info, static_cast<void*>(it->second), static_cast<const void*>(&c), ctx);
    }
    for (std::size_t i = 0; i < src.transform().childCount(); ++i) {
        cloneFields(src.transform().child(i).gameObject(), ctx);
    }
}

} // namespace sb
