// SPDX-License-Identifier: MIT
#include "display_probe.h"

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <wayland-client.h>
#include <xcb/xcb.h>

namespace vorlix {

bool SystemDisplayProbe::x11Answers(std::string_view display) const {
    const std::string name(display);
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    // A server that is gone, refuses us or is no X server: the connection is in error at once.
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

bool SystemDisplayProbe::waylandAnswers() const {
    // A compositor that handed us a connected socket: connecting would take
    // it over and leave none for the toolkit.
    if (std::getenv("WAYLAND_SOCKET") != nullptr) return true;
    // A socket name other than a path lies in XDG_RUNTIME_DIR; without one,
    // libwayland would only print its own complaint beside our line.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((name == nullptr || name[0] != '/') && (runtime == nullptr || runtime[0] == '\0')) return false;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return false;
    wl_display_disconnect(display);
    return true;
}

void setX11WindowClass(QWidget& window, std::string_view name) {
#if QT_CONFIG(xcb)
    // The offscreen platform answers for X11 too, without a connection of its own.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    // Instance and class, each ending in a NUL.
    const std::string value = std::string(name) + '\0' + std::string(name) + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(value.size()),
                        value.data());
    xcb_flush(x11->connection());
#else
    (void)window;
    (void)name;
#endif
}

namespace {

// Without its context, whose strings do not outlive the call.
struct HeldMessage {
    QtMsgType type;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

void holdOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const std::string line = std::string(noDisplayLine()) + "\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
        std::_Exit(kNoDisplayStatus);
    }
    (void)context;
    heldMessages.push_back({type, text});
}

}  // namespace

ToolkitStartGuard::ToolkitStartGuard() { previousHandler = qInstallMessageHandler(holdOrEnd); }

ToolkitStartGuard::~ToolkitStartGuard() {
    qInstallMessageHandler(previousHandler);
    const std::vector<HeldMessage> held = std::exchange(heldMessages, {});
    const QMessageLogContext context;
    for (const HeldMessage& message : held) qt_message_output(message.type, context, message.text);
}

}  // namespace vorlix
