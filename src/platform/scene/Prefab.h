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

} // namespace sb
