#pragma once

#include "platform/scene/Prefab.h"

#include <memory>
#include <string>

namespace sb {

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
