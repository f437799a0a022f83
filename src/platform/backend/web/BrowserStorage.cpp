/*
 * Keeps text items and copies of files in the page's localStorage through small JavaScript
 * helpers. A helper with an answer hands it back as text on the C++ heap, which JsText frees, and
 * the sb::web functions turn it into optionals, lists or reason strings. mirrorFile copies one
 * file from the memory file system into an item, and restoreDataFolder makes the reverse trip for
 * a folder. Nothing is cached on the C++ side, so a file changed after its last mirrorFile call is
 * stale in storage.
 */
#include "platform/backend/web/BrowserStorage.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

// clang-format off
// Every helper returns null for success (or "no such item") and a malloc'd text otherwise.
EM_JS(char*, sb_storage_get, (const char* key), {
    try {
        var v = window.localStorage.getItem(UTF8ToString(key));
        // A missing item gives null while a stored empty string gives a one-byte buffer, so
        // storageGet can tell them apart. A read that throws looks like a missing item.
        if (v === null) return 0;
        // lengthBytesUTF8 counts bytes rather than characters and leaves out the NUL: "é" is 2
        // bytes, so 3 are allocated.
        var n = lengthBytesUTF8(v) + 1;
        var p = _malloc(n);
        stringToUTF8(v, p, n);
        return p;
    } catch (e) {
        return 0;
    }
});

EM_JS(char*, sb_storage_set, (const char* key, const char* value, int valueLength), {
    var reason;
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value, valueLength));
        return 0;
    } catch (e) {
        reason = (e && e.name ? e.name + ": " : "") + (e && e.message ? e.message : String(e));
    }
    var n = lengthBytesUTF8(reason) + 1;
    var p = _malloc(n);
    stringToUTF8(reason, p, n);
    return p;
});

EM_JS(void, sb_storage_remove, (const char* key), {
    try { window.localStorage.removeItem(UTF8ToString(key)); } catch (e) {}
});

// The keys, one per line (a key holding a line break is not one of ours and is skipped).
EM_JS(char*, sb_storage_keys, (const char* prefix), {
    var keys = [];
    try {
        var p = UTF8ToString(prefix);
        for (var i = 0; i < window.localStorage.length; ++i) {
            var k = window.localStorage.key(i);
            // The list travels as one newline-joined text, so lines() would split a key holding a
            // newline into two.
            if (k !== null && k.startsWith(p) && k.indexOf(String.fromCharCode(10)) < 0) keys.push(k);
        }
    } catch (e) {}
    var text = keys.join(String.fromCharCode(10));
    var n = lengthBytesUTF8(text) + 1;
    var out = _malloc(n);
    stringToUTF8(text, out, n);
    return out;
});

EM_JS(char*, sb_storage_probe, (), {
    var reason;
    try {
        // Tries a real write, because localStorage can be present and still refuse to store.
        window.localStorage.setItem("sandbag:probe", "1");
        window.localStorage.removeItem("sandbag:probe");
        return 0;
    } catch (e) {
        reason = (e && e.name ? e.name + ": " : "") + (e && e.message ? e.message : String(e));
    }
    var n = lengthBytesUTF8(reason) + 1;
    var p = _malloc(n);
    stringToUTF8(reason, p, n);
    return p;
});

EM_JS(char*, sb_storage_mirror, (const char* prefix, const char* path), {
    var key = UTF8ToString(prefix) + UTF8ToString(path);
    var reason;
    try {
        var file = UTF8ToString(path);
        if (!FS.analyzePath(file).exists) {
            window.localStorage.removeItem(key);
            return 0;
        }
        var bytes = FS.readFile(file);
        var chunks = [];
        // apply passes one argument per byte and engines cap the argument count, hence blocks of
        // 32768 bytes: a 70000-byte file gives 32768, 32768 and 4464. They are joined before btoa,
        // so base64 padding can appear only at the very end.
        for (var i = 0; i < bytes.length; i += 0x8000)
            chunks.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
        window.localStorage.setItem(key, btoa(chunks.join("")));
        return 0;
    } catch (e) {
        reason = (e && e.name ? e.name + ": " : "") + (e && e.message ? e.message : String(e));
    }
    var n = lengthBytesUTF8(reason) + 1;
    var p = _malloc(n);
    stringToUTF8(reason, p, n);
    return p;
});

// Writes each stored file back; returns the paths that could not be decoded, one per line.
EM_JS(char*, sb_storage_restore, (const char* prefix, const char* folder), {
    var pre = UTF8ToString(prefix), dir = UTF8ToString(folder);
    if (!dir.endsWith("/")) dir += "/";
    var bad = [];
    try {
        for (var i = 0; i < window.localStorage.length; ++i) {
            var k = window.localStorage.key(i);
            // dir ends in a slash here, so for the folder "/data" the path "/data/a" matches and
            // "/database/a" does not.
            if (k === null || !k.startsWith(pre + dir)) continue;
            var path = k.substring(pre.length);
            // A path with a ".." part passes the prefix test yet could land outside the folder.
            if (path.split("/").indexOf("..") >= 0) continue;
            // The inner try confines a failure to its own item, so the remaining files are still
            // restored.
            try {
                var text = atob(window.localStorage.getItem(k));
                var bytes = new Uint8Array(text.length);
                for (var j = 0; j < text.length; ++j) bytes[j] = text.charCodeAt(j);
                // writeFile does not create parent folders: "/data/saves/a" needs "/data/saves"
                // first.
                FS.mkdirTree(path.substring(0, path.lastIndexOf("/")));
                FS.writeFile(path, bytes);
            } catch (e) {
                bad.push(path);
            }
        }
    } catch (e) {}
    var out = bad.join(String.fromCharCode(10));
    var n = lengthBytesUTF8(out) + 1;
    var p = _malloc(n);
    stringToUTF8(out, p, n);
    return p;
});
// clang-format on

namespace sb::web {

namespace {

// The text comes from _malloc, so it has to go back through free, not delete.
struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using JsText = std::unique_ptr<char, FreeDeleter>;

// Splits at newlines into copies, so the caller may free `text` afterwards. "a\nb" gives two
// entries, "a\n" gives one and "" gives none.
std::vector<std::string> lines(const char* text) {
    std::vector<std::string> out;
    std::string_view rest(text);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        out.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

std::string reasonOf(JsText r) {
    if (!r) return {};
    std::string text = r.get();
    return text.empty() ? std::string("the browser refused the write") : text;
}

} // namespace

std::optional<std::string> storageGet(std::string_view key) {
    JsText v(sb_storage_get(std::string(key).c_str()));
    if (!v) return std::nullopt;
    return std::string(v.get());
}

std::string storageSet(std::string_view key, std::string_view value) {
    // A string_view need not end in NUL, so the key is copied into a string while the value goes
    // with its length.
    return reasonOf(
        JsText(sb_storage_set(std::string(key).c_str(), value.data(), static_cast<int>(value.size()))));
}

void storageRemove(std::string_view key) {
    sb_storage_remove(std::string(key).c_str());
}

std::vector<std::string> storageKeys(std::string_view prefix) {
    JsText text(sb_storage_keys(std::string(prefix).c_str()));
    return text ? lines(text.get()) : std::vector<std::string>{};
}

bool storageAvailable(std::string& reason) {
    reason = reasonOf(JsText(sb_storage_probe()));
    return reason.empty();
}

std::string mirrorFile(const std::filesystem::path& path) {
    return reasonOf(JsText(sb_storage_mirror(std::string(kFileItemPrefix).c_str(), path.c_str())));
}

void restoreDataFolder(const std::filesystem::path& dataDir, std::vector<std::string>& problems) {
    std::error_code ec;
    // The folder must exist even when no item is stored; the error code overload keeps a failure
    // from throwing.
    std::filesystem::create_directories(dataDir, ec);
    JsText bad(sb_storage_restore(std::string(kFileItemPrefix).c_str(), dataDir.c_str()));
    if (!bad) return;
    for (const std::string& path : lines(bad.get()))
        problems.push_back("the stored copy of " + path +
                           " could not be decoded; it is left in browser storage");
}

} // namespace sb::web
