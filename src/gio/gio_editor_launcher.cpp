// SPDX-License-Identifier: MIT
#include "gio_editor_launcher.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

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

// The file's own application, then the one for plain text when it is another.
// Many text formats have no application of their own, and some extensions
// are claimed by unrelated types ("part.nc" is application/x-netcdf), so
// plain text is asked for explicitly rather than left to MIME inheritance.
std::vector<Ref<GAppInfo>> associatedApplications(GFile* file, const std::string& path) {
    std::vector<Ref<GAppInfo>> apps;
    const std::string type = contentTypeOf(file, path);
    if (!type.empty()) {
        if (auto app = defaultApplication(type.c_str())) apps.push_back(std::move(app));
    }
    if (auto text = defaultApplication("text/plain")) {
        if (apps.empty() || !g_app_info_equal(apps.front().get(), text.get()))
            apps.push_back(std::move(text));
    }
    return apps;
}

std::string applicationName(GAppInfo* app) {
    if (const char* id = g_app_info_get_id(app)) return id;
    const char* name = g_app_info_get_name(app);
    return name != nullptr ? name : std::string();
}

void reportFailure(const std::string& path, const std::string& program, GError* failure) {
    const Error error(failure);
    std::fprintf(stderr, "vorlix: cannot open %s with %s: %s\n", path.c_str(), program.c_str(),
                 error ? error->message : "it did not start");
}

}  // namespace

GioEditorLauncher::GioEditorLauncher() : GioEditorLauncher(VORLIX_DEFAULT_EDITOR) {}

GioEditorLauncher::GioEditorLauncher(std::string defaultEditor) : defaultEditor_(std::move(defaultEditor)) {}

std::vector<EditorChoice> GioEditorLauncher::candidates(const std::string& path) const {
    Ref<GFile> file(g_file_new_for_path(path.c_str()));
    std::vector<EditorChoice> choices;
    for (const auto& app : associatedApplications(file.get(), path))
        choices.push_back({EditorChoice::Kind::DesktopEntry, applicationName(app.get())});
    choices.push_back({EditorChoice::Kind::DefaultEditor, defaultEditor_});
    return choices;
}

EditorChoice GioEditorLauncher::choose(const std::string& path) const { return candidates(path).front(); }

bool GioEditorLauncher::launch(const std::string& path) {
    Ref<GFile> file(g_file_new_for_path(path.c_str()));
    // Both ways of starting use GLib's spawn without G_SPAWN_DO_NOT_REAP_CHILD:
    // it forks twice and reaps the middle process, so no zombie is left behind
    // and nothing is waited for; descriptors above stderr are closed in the child.
    // A program that does not start (a terminal editor with no terminal, a
    // spawn that fails) hands over to the next one. A program that starts and
    // then fails is not seen: GLib runs every entry through its
    // gio-launch-desktop helper, which has started by then.
    for (const auto& app : associatedApplications(file.get(), path)) {
        GError* failure = nullptr;
        // The entry's own Exec rules decide how the file is passed (%f, %u, ...).
        GList* files = g_list_prepend(nullptr, file.get());
        const bool started = g_app_info_launch(app.get(), files, nullptr, &failure) != FALSE;
        g_list_free(files);
        if (started) {
            if (failure != nullptr) g_error_free(failure);
            return true;
        }
        reportFailure(path, applicationName(app.get()), failure);
    }
    // "-notes.csv" would be taken for an option.
    const std::string argument = path.starts_with('-') ? "./" + path : path;
    // An argument vector, never a shell: blanks and quotes in the path stay in the one argument.
    gchar* argv[] = {const_cast<gchar*>(defaultEditor_.c_str()), const_cast<gchar*>(argument.c_str()),
                     nullptr};
    GError* failure = nullptr;
    if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &failure) !=
        FALSE) {
        if (failure != nullptr) g_error_free(failure);
        return true;
    }
    reportFailure(path, defaultEditor_, failure);
    return false;
}

}  // namespace vorlix
