#pragma once

#include "platform/scene/GameObject.h"

#include <memory>
#include <string>
#include <vector>

namespace sb {

// A loaded object template (or the objects of a scene): a tree of objects outside any world,
// whose components never run hooks. Instances are copies of it.
class Prefab {
public:
    Prefab(std::string path, std::vector<std::shared_ptr<GameObject>> roots)
        : path_(std::move(path)), roots_(std::move(roots)) {}

    const std::string& path() const { return path_; }
    const GameObject& root() const { return *roots_.front(); }
    const std::vector<std::shared_ptr<GameObject>>& roots() const { return roots_; }

private:
    std::string path_;
    std::vector<std::shared_ptr<GameObject>> roots_;
};

// A designer field that names an object template by resource path.
struct TemplateRef {
    std::string path;
    std::shared_ptr<const Prefab> prefab;

    const Prefab* get() const { return prefab.get(); }
    explicit operator bool() const { return prefab != nullptr; }
};

// A designer field that names a configuration record by resource path.
template <class T>
struct RecordRef {
    std::string path;
    std::shared_ptr<const T> record;

    const T* get() const { return record.get(); }
    const T* operator->() const { return record.get(); }
    explicit operator bool() const { return record != nullptr; }
};

} // namespace sb
