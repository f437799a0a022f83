/*
 * Loads JSON records, object templates and scenes from the content folder, and shares loaded
 * records and templates through caches. A load checks the path, makes sure the file is there,
 * reads and parses it, then fills a record through its registered type or builds a prefab. Errors
 * gather in a list: a nested load adds to its parent's list, so the outer load fails too, while a
 * top-level load logs its own. A load counts as good only if that list did not grow. Changing the
 * content folder drops the caches and the memory of failures.
 */
#include "platform/content/Resources.h"

#include "platform/content/Codecs.h"
#include "platform/content/JsonText.h"
#include "platform/log/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/serial/AtomicFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace sb {

namespace fs = std::filesystem;

namespace {

// The largest content file read: the biggest scene is a few hundred KiB.
constexpr std::size_t kMaxContentFileBytes = std::size_t{8} << 20;

const char* kindName(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory:
        return "a folder";
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::socket:
        return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
        return "a device";
    default:
        return "not a plain file";
    }
}

// A content file's text. Only a regular file of at most kMaxContentFileBytes is read: a FIFO or
// a device would block the game or never end; false with the reason otherwise.
bool readContentText(const fs::path& file, std::string& text, std::string& reason) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    // A missing file passes this check on purpose, so that the read below reports it as one that
    // cannot be opened.
    if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
        reason = std::string("not a regular file (") + kindName(st.type()) + ")";
        return false;
    }
    FileReadResult read = readFileBounded(file, kMaxContentFileBytes);
    switch (read.status) {
    case ReadStatus::Ok:
        text = std::move(read.bytes);
        return true;
    case ReadStatus::NotFound:
        reason = "cannot open file";
        return false;
    case ReadStatus::TooLarge:
        // The shift turns bytes back into MiB: 8388608 >> 20 gives 8.
        reason =
            "larger than " + std::to_string(kMaxContentFileBytes >> 20) + " MiB, the limit of a content file";
        return false;
    case ReadStatus::IoError:
        break;
    }
    // This matches the wording of the reader's error, so a change to that phrase there would let
    // the reader's own text through here.
    reason =
        read.error.find(" is not a regular file") != std::string::npos ? "not a regular file" : read.error;
    return false;
}

// An empty result comes with exactly one new entry in errors, so callers need not add their own.
std::optional<json> readJsonFile(const fs::path& file, const std::string& display, ContentErrors& errors) {
    std::string text;
    std::string reason;
    if (!readContentText(file, text, reason)) {
        errors.push_back({display, "", reason});
        return std::nullopt;
    }
    JsonTextError error;
    auto doc = parseJsonText(text, error);
    if (!doc) errors.push_back({display, error.pointer, "not valid JSON: " + error.message});
    return doc;
}

// Names are relative to base, not to folder, and lose their extension, so they can be passed back
// to the loaders: base/a/b.json listed with folder "a" gives "a/b". A folder that does not exist
// gives an empty list.
std::vector<std::string> listJson(const fs::path& base, std::string_view folder) {
    std::vector<std::string> out;
    const fs::path dir = folder.empty() ? base : base / fs::path(std::string(folder));
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (fs::recursive_directory_iterator it(dir, ec), end; it != end && !ec; it.increment(ec)) {
        // A separate error code lets an entry whose type cannot be read be skipped without ending
        // the walk.
        std::error_code kind;
        if (!it->is_regular_file(kind) || it->path().extension() != ".json") continue;
        fs::path rel = fs::relative(it->path(), base, ec);
        rel.replace_extension();
        out.push_back(rel.generic_string());
    }
    // Directory iteration has no defined order; sorting makes the result the same on every
    // machine.
    std::sort(out.begin(), out.end());
    return out;
}

// Why a content file cannot be read, or empty when it is there. Never throws: a name the file
// system refuses (too long, say) is bad input like any other.
std::string missingReason(const fs::path& file, const std::string& display) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return display + " cannot be read: " + ec.message();
    if (!fs::exists(st)) return display + " does not exist";
    return {};
}

} // namespace

// Cache keys are paths relative to the content folder, so entries from the old folder would
// otherwise answer for the new one.
void Resources::setContentDir(fs::path dir) {
    contentDir_ = std::move(dir);
    clearCache();
}

// Forgetting failures and reported texts lets a corrected file load and a remaining error be
// logged again. Objects already handed out live on through their shared pointers.
void Resources::clearCache() {
    records_.clear();
    templates_.clear();
    failed_.clear();
    reported_.clear();
}

bool Resources::isSafePath(std::string_view path) {
    if (path.empty() || path.size() > 512) return false;
    std::size_t start = 0;
    // The bound includes the end so that a trailing slash is refused: for "a/" start becomes 2,
    // equal to the size, and one more pass finds an empty segment.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view seg =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // A segment names a folder or, with ".json" added, a file: it must fit the file
        // system's 255-byte name limit.
        if (seg.empty() || seg == "." || seg == ".." || seg.size() > kMaxSegmentBytes) return false;
        // Only these ASCII characters pass, which also keeps out backslashes, colons and the bytes
        // of non-ASCII letters.
        for (char c : seg) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '_' || c == '-' || c == '.' || c == ' ';
            if (!ok) return false;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

std::string Resources::typeNameOf(std::type_index type) const {
    const TypeInfo* t = registry_->find(type);
    return t ? t->name : std::string();
}

void Resources::report(const ContentErrors& errors) const {
    for (const auto& e : errors) {
        std::string text = e.text();
        // The whole text (file, pointer and message) is the key, so the same problem is logged
        // once until clearCache.
        if (reported_.insert(text).second) log_->error("CONTENT: " + text);
    }
}

void Resources::failLoad(LoadContext* parent, ContentErrors& local, const std::string& file,
                         std::string message) const {
    // Inside another load the problem joins that load's list; on its own it is reported now.
    if (parent) {
        // The parent's own file and pointer go with the message, so the error points at the place
        // that asked for the load.
        parent->fail(std::move(message));
    } else {
        local.push_back({file, "", std::move(message)});
        report(local);
    }
}

std::shared_ptr<const void> Resources::loadRecord(std::type_index type, std::string_view path,
                                                  LoadContext* parent) {
    const std::string key(path);
    ContentErrors local;
    ContentErrors& errors = parent ? *parent->errors : local;
    const std::string display = "resources/" + key + ".json";
    auto fail = [&](std::string message) -> std::shared_ptr<const void> {
        failLoad(parent, local, display, std::move(message));
        return nullptr;
    };
    if (!isSafePath(key)) return fail("invalid resource path '" + key + "'");
    const TypeInfo* info = registry_->find(type);
    if (!info || !info->makeStruct) return fail("record type is not registered");
    // The type must match as well: a path cached as one type and asked for as another goes on to
    // the file, where the type check gives the error.
    if (auto it = records_.find(key); it != records_.end() && it->second.type == info->name) {
        return it->second.value;
    }
    // A record that failed was reported then; asking again (another subsystem) says nothing.
    const std::string failedKey = "resources/" + key + "#" + info->name;
    // A nested load skips this shortcut, because its parent must receive an error in order to fail
    // too.
    if (!parent && failed_.count(failedKey)) return nullptr;
    const fs::path file = contentDir_ / "resources" / (key + ".json");
    if (auto why = missingReason(file, display); !why.empty()) {
        if (!parent) failed_.insert(failedKey);
        return fail("no record '" + key + "' (" + why + ")");
    }
    // A parent's list may already hold errors, so only growth counts: with 2 before and 2 after
    // the load, this record is good.
    const std::size_t before = errors.size();
    auto doc = readJsonFile(file, display, errors);
    if (doc) {
        LoadContext ctx;
        ctx.resources = this;
        ctx.registry = registry_;
        ctx.file = display;
        ctx.errors = &errors;
        if (!doc->is_object()) {
            ctx.fail("a record must be a JSON object");
        } else if (!doc->contains("type") || !(*doc)["type"].is_string()) {
            ctx.fail("a record needs a \"type\" naming its record type");
        } else if ((*doc)["type"].get<std::string>() != info->name) {
            // The scope extends the pointer to "/type" while the error is recorded, so it names
            // the value at fault.
            LoadContext::Scope s(ctx, "type");
            ctx.fail("record is of type " + (*doc)["type"].get<std::string>() + ", expected " + info->name);
        } else {
            auto obj = info->makeStruct();
            // "type" is reserved because it is not a field of the record and would otherwise be
            // refused as an unknown key.
            loadFields(*info, obj.get(), *doc, ctx, {"type"});
            if (errors.size() == before) {
                // The hook runs only on a record without errors and before it is cached, so later
                // callers get the finished object.
                if (info->afterLoad) info->afterLoad(obj.get(), key);
                records_[key] = {info->name, obj};
                return obj;
            }
        }
    }
    if (!parent) {
        report(local);
        failed_.insert(failedKey);
    }
    return nullptr;
}

// Gives an empty string on any failure and logs nothing. It reads the file on each call and does
// not touch the record cache.
std::string Resources::recordTypeName(std::string_view path) const {
    if (!isSafePath(path)) return {};
    std::string text;
    std::string reason;
    if (!readContentText(contentDir_ / "resources" / (std::string(path) + ".json"), text, reason)) return {};
    // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
    // fails the next check.
    const json doc = json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains("type") || !doc["type"].is_string()) return {};
    return doc["type"].get<std::string>();
}

std::vector<std::string> Resources::listRecords(std::string_view folder) const {
    // An empty folder means the whole tree; it is tested apart because isSafePath refuses an empty
    // path.
    if (!folder.empty() && !isSafePath(folder)) return {};
    return listJson(contentDir_ / "resources", folder);
}

std::vector<std::string> Resources::listTemplates() const {
    return listJson(contentDir_ / "templates", "");
}
std::vector<std::string> Resources::listScenes() const {
    return listJson(contentDir_ / "scenes", "");
}

std::shared_ptr<const Prefab> Resources::loadTemplate(std::string_view path, LoadContext* parent) {
    const std::string key(path);
    ContentErrors local;
    ContentErrors& errors = parent ? *parent->errors : local;
    const std::string display = "templates/" + key + ".json";
    auto fail = [&](std::string message) -> std::shared_ptr<const Prefab> {
        failLoad(parent, local, display, std::move(message));
        return nullptr;
    };
    if (!isSafePath(key)) return fail("invalid template path '" + key + "'");
    if (auto it = templates_.find(key); it != templates_.end()) return it->second;
    // If building a asks for b and b asks for a again, loading_ still holds both keys, so the
    // second request for a fails instead of recursing without end.
    if (loading_.count(key)) return fail("template '" + key + "' includes itself");
    const fs::path file = contentDir_ / "templates" / (key + ".json");
    if (auto why = missingReason(file, display); !why.empty())
        return fail("no template '" + key + "' (" + why + ")");
    const std::size_t before = errors.size();
    auto doc = readJsonFile(file, display, errors);
    std::shared_ptr<const Prefab> prefab;
    if (doc) {
        loading_.insert(key);
        LoadContext ctx;
        ctx.resources = this;
        ctx.registry = registry_;
        ctx.file = display;
        ctx.errors = &errors;
        prefab = buildPrefab(key, *doc, false, ctx);
        loading_.erase(key);
    }
    // A prefab built with new errors is dropped even if it is not null. Unlike a record, a failed
    // template is not remembered: the next request reads the file again, and report drops repeated
    // lines.
    if (errors.size() != before || !prefab) {
        if (!parent) report(local);
        return nullptr;
    }
    templates_[key] = prefab;
    return prefab;
}

// Scenes are not cached, so each call builds a new prefab from the file. errorsOut is written only
// on failure, replacing what it held, and gets the full list even when the log has shown those
// errors before.
std::shared_ptr<const Prefab> Resources::loadScene(std::string_view name, ContentErrors* errorsOut) {
    ContentErrors errors;
    const std::string key(name);
    const std::string display = "scenes/" + key + ".json";
    std::shared_ptr<const Prefab> prefab;
    if (!isSafePath(key)) {
        // The file variable declared in the next condition stays in scope for the branch after it,
        // which reads the same path.
        errors.push_back({display, "", "invalid scene name '" + key + "'"});
    } else if (const fs::path file = contentDir_ / "scenes" / (key + ".json");
               !missingReason(file, display).empty()) {
        errors.push_back({display, "", "no scene '" + key + "'"});
    } else if (auto doc = readJsonFile(file, display, errors)) {
        LoadContext ctx;
        ctx.resources = this;
        ctx.registry = registry_;
        ctx.file = display;
        ctx.errors = &errors;
        prefab = buildPrefab(key, *doc, true, ctx);
    }
    if (!errors.empty()) {
        report(errors);
        if (errorsOut) *errorsOut = errors;
        return nullptr;
    }
    return prefab;
}

} // namespace sb
