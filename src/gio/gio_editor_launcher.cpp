// SPDX-License-Identifier: MIT
#include "gio_editor_launcher.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/wait.h>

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

void reportFailure(const std::string& path, const std::string& program, GError* failure,
                   std::vector<LaunchAttempt>& failed) {
    const Error error(failure);
    std::fprintf(stderr, "vorlix: cannot open %s with %s: %s\n", path.c_str(), program.c_str(),
                 error ? error->message : "it did not start");
    failed.push_back({program, LaunchEnd::NotStarted, 0, error ? error->message : ""});
}

// One launch(): the programs not yet tried and what is being watched now.
struct Chain {
    std::string path;
    Ref<GFile> file;
    std::vector<Ref<GAppInfo>> apps;
    std::size_t nextApp = 0;
    bool editorTried = false;
    std::string defaultEditor;
    guint graceMs = 0;
    EditorLauncher::Outcome outcome;
    unsigned attempt = 0;  // the start that the watches below belong to
    guint graceTimer = 0;  // set while the program started last may still fail
    std::string watched;   // its name, for the log
    std::vector<LaunchAttempt> failed;
};
using ChainRef = std::shared_ptr<Chain>;

void finish(Chain& chain, bool started) {
    EditorLauncher::Outcome outcome = std::move(chain.outcome);
    chain.outcome = nullptr;
    if (outcome) outcome({started, std::move(chain.failed)});
}

void advance(const ChainRef& chain);

struct ChildWatch {
    ChainRef chain;
    unsigned attempt;
};

std::string endOf(gint status) {
    if (WIFSIGNALED(status)) return "it was ended by signal " + std::to_string(WTERMSIG(status));
    return "it ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status);
}

void onChildEnded(GPid pid, gint status, gpointer data) {
    g_spawn_close_pid(pid);
    const ChildWatch& watch = *static_cast<ChildWatch*>(data);
    Chain& chain = *watch.chain;
    // Past its grace period the program counts as started, whatever it does now.
    if (watch.attempt != chain.attempt || chain.graceTimer == 0) return;
    g_source_remove(chain.graceTimer);
    chain.graceTimer = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        finish(chain, true);
        return;
    }
    std::fprintf(stderr, "vorlix: cannot open %s with %s: %s\n", chain.path.c_str(), chain.watched.c_str(),
                 endOf(status).c_str());
    if (WIFSIGNALED(status))
        chain.failed.push_back({chain.watched, LaunchEnd::Signal, WTERMSIG(status), {}});
    else
        chain.failed.push_back(
            {chain.watched, LaunchEnd::ExitStatus, WIFEXITED(status) ? WEXITSTATUS(status) : status, {}});
    advance(watch.chain);
}

gboolean onGraceOver(gpointer data) {
    Chain& chain = **static_cast<ChainRef*>(data);
    chain.graceTimer = 0;
    finish(chain, true);
    return G_SOURCE_REMOVE;
}

// The child is ours (G_SPAWN_DO_NOT_REAP_CHILD): the watch reaps it whenever
// it ends, long after the grace period too, so no zombie is left.
void watch(const ChainRef& chain, GPid pid, std::string name) {
    chain->watched = std::move(name);
    chain->graceTimer =
        g_timeout_add_full(G_PRIORITY_DEFAULT, chain->graceMs, onGraceOver, new ChainRef(chain),
                           [](gpointer data) { delete static_cast<ChainRef*>(data); });
    g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, onChildEnded, new ChildWatch{chain, chain->attempt},
                           [](gpointer data) { delete static_cast<ChildWatch*>(data); });
}

struct Spawned {
    bool ok = false;
    std::optional<GPid> pid;  // none when GLib started it some other way (D-Bus activation)
};

Spawned spawnApplication(GAppInfo* app, GFile* file, GError** failure) {
    Spawned spawned;
    if (!G_IS_DESKTOP_APP_INFO(app)) {
        GList* files = g_list_prepend(nullptr, file);
        spawned.ok = g_app_info_launch(app, files, nullptr, failure) != FALSE;
        g_list_free(files);
        return spawned;
    }
    Chars uri(g_file_get_uri(file));
    GList* uris = g_list_prepend(nullptr, uri.get());
    // The entry's own Exec rules decide how the file is passed (%f, %u, ...).
    spawned.ok =
        g_desktop_app_info_launch_uris_as_manager(
            G_DESKTOP_APP_INFO(app), uris, nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
            [](GDesktopAppInfo*, GPid pid, gpointer data) { static_cast<Spawned*>(data)->pid = pid; },
            &spawned, failure) != FALSE;
    g_list_free(uris);
    return spawned;
}

// Starts the next program that will start and watches it, or reports that
// none is left.
void advance(const ChainRef& chain) {
    Chain& c = *chain;
    ++c.attempt;
    while (c.nextApp < c.apps.size()) {
        GAppInfo* app = c.apps[c.nextApp++].get();
        GError* failure = nullptr;
        const Spawned spawned = spawnApplication(app, c.file.get(), &failure);
        if (!spawned.ok) {
            // A terminal editor with no terminal, a spawn that fails: the next one.
            reportFailure(c.path, applicationName(app), failure, c.failed);
            continue;
        }
        if (failure != nullptr) g_error_free(failure);
        if (spawned.pid)
            watch(chain, *spawned.pid, applicationName(app));
        else
            finish(c, true);
        return;
    }
    if (!c.editorTried) {
        c.editorTried = true;
        // "-notes.csv" would be taken for an option.
        const std::string argument = c.path.starts_with('-') ? "./" + c.path : c.path;
        // An argument vector, never a shell: blanks and quotes in the path stay in the one argument.
        gchar* argv[] = {const_cast<gchar*>(c.defaultEditor.c_str()), const_cast<gchar*>(argument.c_str()),
                         nullptr};
        GError* failure = nullptr;
        GPid pid = 0;
        if (g_spawn_async(nullptr, argv, nullptr,
                          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                          nullptr, &pid, &failure) != FALSE) {
            if (failure != nullptr) g_error_free(failure);
            watch(chain, pid, c.defaultEditor);
            return;
        }
        reportFailure(c.path, c.defaultEditor, failure, c.failed);
    }
    finish(c, false);
}

}  // namespace

GioEditorLauncher::GioEditorLauncher() : GioEditorLauncher(VORLIX_DEFAULT_EDITOR) {}

GioEditorLauncher::GioEditorLauncher(std::string defaultEditor, std::chrono::milliseconds grace)
    : defaultEditor_(std::move(defaultEditor)), grace_(grace) {}

std::vector<EditorChoice> GioEditorLauncher::candidates(const std::string& path) const {
    Ref<GFile> file(g_file_new_for_path(path.c_str()));
    std::vector<EditorChoice> choices;
    for (const auto& app : associatedApplications(file.get(), path))
        choices.push_back({EditorChoice::Kind::DesktopEntry, applicationName(app.get())});
    choices.push_back({EditorChoice::Kind::DefaultEditor, defaultEditor_});
    return choices;
}

EditorChoice GioEditorLauncher::choose(const std::string& path) const { return candidates(path).front(); }

void GioEditorLauncher::launch(const std::string& path, Outcome outcome) {
    auto chain = std::make_shared<Chain>();
    chain->path = path;
    chain->file.reset(g_file_new_for_path(path.c_str()));
    chain->apps = associatedApplications(chain->file.get(), path);
    chain->defaultEditor = defaultEditor_;
    chain->graceMs = static_cast<guint>(grace_.count());
    chain->outcome = std::move(outcome);
    // Programs are spawned without a shell; descriptors above stderr are
    // closed in the child. Desktop entries run through GLib's
    // gio-launch-desktop helper, which execs the program in its place: a
    // program that cannot run (its interpreter is gone) shows as a helper
    // that ends with a failure at once, and is watched like any other.
    advance(chain);
}

}  // namespace vorlix
