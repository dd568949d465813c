// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

enum class Language { English, Japanese };

using MessageId = std::uint16_t;

namespace msg {
inline constexpr MessageId CloseCaption = 2;
inline constexpr MessageId VersionMenuItem = 101;
inline constexpr MessageId DialogTitle = 102;
inline constexpr MessageId CutFileLabel = 1101;
inline constexpr MessageId CalFileLabel = 1102;
inline constexpr MessageId NtblLabel = 1103;
inline constexpr MessageId BrowseCaption = 1104;
inline constexpr MessageId EditCaption = 1105;
inline constexpr MessageId RegisterCaption = 1106;
inline constexpr MessageId PreviewCaption = 1107;
inline constexpr MessageId FileFilter = 1108;
inline constexpr MessageId ErrorCaption = 1201;
inline constexpr MessageId WarningCaption = 1202;
inline constexpr MessageId InformationCaption = 1203;
inline constexpr MessageId QuestionCaption = 1204;
inline constexpr MessageId AlreadyRunning = 2000;
inline constexpr MessageId InvalidFolder = 2001;
inline constexpr MessageId CutFileNotSet = 2002;
inline constexpr MessageId CutFileInvalid = 2003;
inline constexpr MessageId CutFileMissing = 2004;
inline constexpr MessageId CalFileNotSet = 2005;
inline constexpr MessageId CalFileInvalid = 2006;
inline constexpr MessageId CalFileMissing = 2007;
inline constexpr MessageId NtblNotSet = 2008;
inline constexpr MessageId NtblMissing = 2009;
inline constexpr MessageId NtblNotFolder = 2010;
inline constexpr MessageId NtblNoCond = 2011;
inline constexpr MessageId CannotOpenFile = 2012;
inline constexpr MessageId CalFileCannotOpen = 2013;
inline constexpr MessageId CutFileCannotOpen = 2014;
inline constexpr MessageId ToolTypeInvalid = 2015;
inline constexpr MessageId CondFileCannotOpen = 2016;
inline constexpr MessageId WorkMatInvalid = 2017;
inline constexpr MessageId CuttingRowsInvalid = 2018;
inline constexpr MessageId CalFileInvalidContent = 2019;
inline constexpr MessageId FolderBrowserTitle = 2101;
inline constexpr MessageId Registered = 2102;
inline constexpr MessageId OverwriteQuestion = 2201;
// Texts of the history of replaced condition files, in Japanese and in English
// that reads as English.
inline constexpr MessageId UndoMenuItem = 103;
inline constexpr MessageId VersionNotKept = 2020;
inline constexpr MessageId NoSuchVersion = 2021;
inline constexpr MessageId VersionUnusable = 2022;
inline constexpr MessageId HistoryUnavailable = 2023;
inline constexpr MessageId Restored = 2103;
inline constexpr MessageId ChangedSinceQuestion = 2202;
}  // namespace msg

// The UTF-8 text of `id` in the set of `lang`; empty for an identifier the
// catalogue does not hold.
std::string_view lookupText(Language lang, MessageId id) noexcept;

// True when `id` is one of the catalogue's identifiers.
bool hasText(MessageId id) noexcept;

// Question 2201 with `fileName` in place of its "%s"; the name is never read as
// a format.
std::string formatOverwriteQuestion(Language lang, std::string_view fileName);
// Question 2202 the same way.
std::string formatChangedSinceQuestion(Language lang, std::string_view fileName);

}  // namespace vorlix
