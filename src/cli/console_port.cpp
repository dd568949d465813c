// SPDX-License-Identifier: MIT
#include "console_port.h"

#include "util/ascii.h"

namespace vorlix::cli {

// Stands in for a dialog window with two maps, one of texts and one of enabled flags, which the
// setters fill and the getters read without adding entries. Messages go to the error stream, each
// led by the program name. A question is printed as a diagnostic first and then answered by the
// fixed policy or, under Ask, by a line from the input stream.
std::string ConsolePort::controlText(ControlId id) const {
    auto it = texts_.find(id);
    return it == texts_.end() ? std::string{} : it->second;
}

void ConsolePort::setControlText(ControlId id, std::string_view text) { texts_[id] = std::string(text); }
void ConsolePort::enableControl(ControlId id, bool enabled) { enabled_[id] = enabled; }

bool ConsolePort::isControlEnabled(ControlId id) const {
    auto it = enabled_.find(id);
    // A control that was never set counts as enabled.
    return it == enabled_.end() || it->second;
}

void ConsolePort::diagnostic(const MessageBoxRequest& box) {
    err_ << program_ << ": ";
    if (!box.file.empty()) {
        err_ << box.file << ':';
        if (box.line != 0) err_ << box.line << ':';
        err_ << ' ';
    }
    // A box shows its text in two lines; a diagnostic keeps to one.
    std::string text = box.text;
    for (char& c : text)
        if (c == '\n') c = ' ';
    err_ << '[' << box.textId << "] " << text << '\n';
}

BoxAnswer ConsolePort::messageBox(const MessageBoxRequest& box) {
    diagnostic(box);
    if (box.kind != BoxKind::Question) return BoxAnswer::Ok;
    switch (answer_) {
    case OverwriteAnswer::Yes: return BoxAnswer::Yes;
    case OverwriteAnswer::No: return BoxAnswer::No;
    case OverwriteAnswer::Ask: break;
    }
    err_ << program_ << ": overwrite? [y/N] " << std::flush;
    std::string reply;
    // End of input counts as no, so nothing is replaced without a typed yes.
    if (!std::getline(in_, reply)) return BoxAnswer::No;
    const std::string_view r = trimView(reply);
    return (equalsIgnoreAsciiCase(r, "y") || equalsIgnoreAsciiCase(r, "yes") || r == "はい") ? BoxAnswer::Yes
                                                                                             : BoxAnswer::No;
}

void ConsolePort::applicationNotice(std::string_view text) { err_ << program_ << ": " << text << '\n'; }

}  // namespace vorlix::cli
