// SPDX-License-Identifier: MIT
#include "gio_editor_launcher.h"

#include <cstdio>
#include <memory>
#include <utility>

#include <gio/gio.h>

namespace vorlix {
namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

struct Free {
    void operator()(gpointer memory) const { g_free(memory); }
};
using Chars = std::unique_ptr<gchar, Free>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

std::string contentTypeOf(GFile* file, const std::string& path) {
    Ref<GFileInfo> info(g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                          G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (info) {
        if (const char* type =
                g_file_info_get_attribute_string(info.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE))
            return type;
    }
    // Gone or unreadable by now: the name alone has to do.
    Chars guessed(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
    return guessed ? std::string(guessed.get()) : std::string();
}

// GLib answers null both when nothing is associated and when the associated
// entry's Exec program is not installed; either way there is no application.
Ref<GAppInfo> defaultApplication(const char* contentType) {
    return Ref<GAppInfo>(g_app_info_get_default_for_type(contentType, FALSE));
}

// Many text formats have no application of their own, and some extensions
// are claimed by unrelated types ("part.nc" is application/x-netcdf), so
// plain text is asked for explicitly rather than left to MIME inheritance.
Ref<GAppInfo> associatedApplication(GFile* file, const std::string& path) {
    const std::string type = contentTypeOf(file, path);
    if (!type.empty()) {
        if (auto app = defaultApplication(type.c_str())) return app;
    }
    return defaultApplication("text/plain");
}

std::string applicationName(GAppInfo* app) {
    if (const char* id = g_app_info_get_id(app)) return id;
    const char* name = g_app_info_get_name(app);
    return name != nullptr ? name : std::string();
}

}  // namespace

GioEditorLauncher::GioEditorLauncher() : GioEditorLauncher(VORLIX_DEFAULT_EDITOR) {}

GioEditorLauncher::GioEditorLauncher(std::string defaultEditor) : defaultEditor_(std::move(defaultEditor)) {}

EditorChoice GioEditorLauncher::choose(const std::string& path) const {
    Ref<GFile> file(g_file_new_for_path(path.c_str()));
    if (auto app = associatedApplication(file.get(), path))
        return {EditorChoice::Kind::DesktopEntry, applicationName(app.get())};
    return {EditorChoice::Kind::DefaultEditor, defaultEditor_};
}

void GioEditorLauncher::launch(const std::string& path) {
    Ref<GFile> file(g_file_new_for_path(path.c_str()));
    GError* failure = nullptr;
    std::string program;
    // Both ways of starting use GLib's spawn without G_SPAWN_DO_NOT_REAP_CHILD:
    // it forks twice and reaps the middle process, so no zombie is left behind
    // and nothing is waited for; descriptors above stderr are closed in the child.
    if (auto app = associatedApplication(file.get(), path)) {
        program = applicationName(app.get());
        // The entry's own Exec rules decide how the file is passed (%f, %u, ...).
        GList* files = g_list_prepend(nullptr, file.get());
        g_app_info_launch(app.get(), files, nullptr, &failure);
        g_list_free(files);
    } else {
        program = defaultEditor_;
        // "-notes.csv" would be taken for an option.
        const std::string argument = path.starts_with('-') ? "./" + path : path;
        // An argument vector, never a shell: blanks and quotes in the path stay in the one argument.
        gchar* argv[] = {const_cast<gchar*>(defaultEditor_.c_str()), const_cast<gchar*>(argument.c_str()),
                         nullptr};
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &failure);
    }
    if (failure != nullptr) {
        const Error error(failure);
        std::fprintf(stderr, "vorlix: cannot open %s with %s: %s\n", path.c_str(), program.c_str(),
                     error->message);
    }
}

}  // namespace vorlix
