#pragma once

#include "platform/content/ContentError.h"
#include "platform/content/Prefab.h"
#include "platform/content/Registry.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sb {

class Log;

// Designer data by resource path, inside the content folder only:
//   records   content/resources/<path>.json   ({"type": "LevelConfig", ...fields})
//   templates content/templates/<path>.json
//   scenes    content/scenes/<name>.json
// A broken file yields null and one log line per problem (file, JSON pointer, reason).
class Resources {
public:
    Resources(Registry& registry, Log& log) : registry_(&registry), log_(&log) {}

    void setContentDir(std::filesystem::path dir);
    const std::filesystem::path& contentDir() const { return contentDir_; }

    template <class T>
    std::shared_ptr<const T> load(std::string_view path, LoadContext* parent = nullptr) {
        return std::static_pointer_cast<const T>(loadRecord(typeid(T), path, parent));
    }
    // Every record of type T in the folder and its subfolders, ordered by path.
    template <class T>
    std::vector<std::shared_ptr<const T>> loadAll(std::string_view folder) {
        std::vector<std::shared_ptr<const T>> out;
        for (const std::string& p : listRecords(folder)) {
            // Records of other types share folders; a file whose type cannot be read is loaded
            // all the same, so that its problem is reported rather than the record left out.
            const std::string type = recordTypeName(p);
            if (!type.empty() && type != typeNameOf(typeid(T))) continue;
            if (auto r = load<T>(p)) out.push_back(std::move(r));
        }
        return out;
    }

    std::shared_ptr<const void> loadRecord(std::type_index type, std::string_view path, LoadContext* parent);
    std::shared_ptr<const Prefab> loadTemplate(std::string_view path, LoadContext* parent = nullptr);
    std::shared_ptr<const Prefab> loadScene(std::string_view name, ContentErrors* errorsOut = nullptr);

    // Resource paths of the records below a folder ("" for all), without the extension.
    std::vector<std::string> listRecords(std::string_view folder) const;
    std::vector<std::string> listTemplates() const;
    std::vector<std::string> listScenes() const;
    // The "type" written in a record file; empty when unreadable.
    std::string recordTypeName(std::string_view path) const;

    // Letters, digits, '_', '-', '.', ' ' and '/' separators; no empty, '.' or '..' segments,
    // none longer than kMaxSegmentBytes.
    static constexpr std::size_t kMaxSegmentBytes = 250;
    static bool isSafePath(std::string_view path);

    void clearCache();
    Registry& registry() const { return *registry_; }

private:
    std::string typeNameOf(std::type_index type) const;
    void report(const ContentErrors& errors) const;
    void failLoad(LoadContext* parent, ContentErrors& local, const std::string& file,
                  std::string message) const;

    struct CachedRecord {
        std::string type;
        std::shared_ptr<const void> value;
    };

    Registry* registry_;
    Log* log_;
    std::filesystem::path contentDir_;
    std::unordered_map<std::string, CachedRecord> records_;
    std::unordered_map<std::string, std::shared_ptr<const Prefab>> templates_;
    std::unordered_set<std::string> loading_; // guards against templates that include themselves
    std::unordered_set<std::string> failed_;  // records reported as broken, not reported again
    // Problems already logged: a broken record or template that several others refer to is
    // named once, not once for each of them.
    mutable std::unordered_set<std::string> reported_;
};

// Builds the object tree of one object description (template file or scene entry). Fields are
// read after the whole tree exists, so references can point anywhere inside it.
std::shared_ptr<const Prefab> buildPrefab(const std::string& path, const nlohmann::json& doc, bool isScene,
                                          LoadContext& ctx);

// A copy of an object tree outside any world (used for nested template instances and, by the
// world, for instances). The context maps originals to copies.
std::shared_ptr<GameObject> cloneTree(const GameObject& src, CopyContext& ctx);
void cloneFields(const GameObject& src, const CopyContext& ctx);

} // namespace sb
