#pragma once
// The device archive: under its base folder, one folder level per site name
// (object, substation, connection) and one for the device, named after the
// device and the end of its serial number. Settings files, reports and
// device records are all filed there.
//
// Site names come from the device or from a configuration, so each level is
// made fit to be one folder name before it is used: a name never leads out
// of the archive, and a strange name still gets a folder of its own instead
// of mixing its files into the level above.
#include <QString>
#include <array>
#include <string>

// Object, substation, connection and serial number of the device worked
// with (entries 1..4, UTF-8); "---" when absent. Entry 0 is unused.
enum : int { SiteObject = 1, SiteSubstation = 2, SiteConnection = 3, SiteSerial = 4 };
extern std::array<std::string, 5> SiteNames;

// The text of an absent site name.
inline constexpr const char* kNoSiteName = "---";

// Folder names are cut to this many bytes, far below the system's limit.
inline constexpr std::size_t kLongestFolderName = 100;

// A name made fit to be one folder level: blanks at its ends (every blank of
// Unicode, the no-break space too) are dropped, it is cut to
// kLongestFolderName bytes (at a character's start), '/', '\' and control
// characters (NUL included) become '_', and a name of dots only ("." "..")
// has each dot replaced by '_'.
std::string SafeFolderName(const std::string& name);

// The one rule for folder names of both programs: a name (UTF-8) that
// SafeFolderName keeps as it is. Ravik files a device under such a name
// unchanged, so Tabrin accepts only such names for its groups; then both
// programs look for a device in the same folder.
bool IsSafeFolderName(const std::string& name);

// True when the folder path + name exists or was created now (one level).
// A name that is not IsSafeFolderName (it could leave path) is refused,
// and so is a symbolic link standing in the folder's place.
bool ForceSubDir(const std::string& path, const std::string& name);

// The device's own folder name: device "-" the serial's last four characters
// ("0000" when it is shorter), made safe.
std::string DeviceFolderName(const QString& device, const QString& serial);

// The folder levels below the archive base for SiteNames and DeviceName:
// object, substation and connection unless absent, then the device folder;
// each made safe. Site names that are empty or blank become "---" first.
std::array<std::string, 4> ArchiveLevels();

// The archive base a file saved as `path` implies: the folder above the first
// folder of the path named exactly "Проекты", with its separator; empty when
// there is none. A folder whose name merely contains the word ("МоиПроекты2",
// "Проекты2") moves nothing.
std::string ArchiveBaseOf(const std::string& path);

// The device's archive folder under base: the levels of ArchiveLevels that
// exist or can be created (one that cannot is left out), in order, each
// ending in '/'. Missing folders are created.
std::string BuildArchivePath(const std::string& base);

// True when the folder path + name is there, or nothing stands in its place
// and no file stands in the way above it, so that it can be made (path itself
// may be a folder still to be made); nothing is created.
bool SubDirPossible(const std::string& path, const std::string& name);

// The folder BuildArchivePath would give under base, with nothing created:
// a level that is there or can be made counts, one blocked by a file or a
// link is left out.
std::string PlannedArchivePath(const std::string& base);

// The folder a save dialog proposes under the archive base: "Проекты", the
// device's folders as PlannedArchivePath gives them, and own (a kind of file:
// "Уставки", "Протокол", "События") when it can be made; nothing is created.
// Empty when "Проекты" itself cannot be made there.
std::string PlannedSaveFolder(const std::string& archive, const std::string& own);

// Makes, once the user confirmed the file, the folders of the proposed
// folder below archive down to chosen, the folder of the confirmed file, when
// it is one of them; any other folder is the user's own and already there.
// False when a folder could not be made; failed then names it.
bool MakeProposedFolders(const std::string& archive, const std::string& proposed, const std::string& chosen,
                         std::string* failed = nullptr);
