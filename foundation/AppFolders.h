// Where the application keeps its files, and the small path, file and desktop helpers the other
// layers share. Folder texts end with "/". Only the log-folder override is shared state (under
// its own mutex); every function may be called from any thread. None of the folder functions
// creates a folder: writers create what they write into.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Pelorvane {

// $XDG_DATA_HOME, else ~/.local/share, with "/"; only "/" when no home can be found.
std::string getCommonAppDataFolder();
// Common data + "Pelorvane/Quayset/Logs/" ("/tmp/" stands in for a missing common data folder).
std::string getDefaultLogFolder();
// The override when one is set, else the default log folder.
std::string getLogFolder();
// Empty text returns to the default; otherwise "/" is appended when missing.
void setLogFolderOverride(const std::string& folder);
std::string getSharedFolder();        // common data + "Pelorvane/Shared/"
std::string getFirmwareFolder();      // shared + "pvnp/"
std::string getCustomGaugesFolder();  // shared + "custom/gauges/"
// `xdg-user-dir DOCUMENTS`, else ~/Documents, with "/"; only "/" when no home can be found.
std::string getDocumentsFolder();

// True for a path ending in the retired "/documents/pelorvane/quayset/logs" (any letter case,
// "\" or "/" separators, any number of trailing separators).
bool isRetiredLogPath(const std::string& path);

// Appends "/" unless the text is empty or already ends with one.
void ensureTrailingSeparator(std::string& text);
// Creates the folder and its missing parents: 0 (also when it exists) or -175.
int createDirectoryTree(const std::string& path);
// True when the folder exists; with create, makes that one folder (not its parents).
bool ensureDirectory(const std::string& path, bool create);
// Trims the path and drops trailing "/" (the root stays) into `normalized`, then checks or
// creates the folder: 0, -159 (empty path), -198 (missing, no creation asked) or -175.
int prepareFolder(const std::string& path, bool create, std::string& normalized);
// prepareFolder, then shows the folder in the desktop's file manager through xdg-open, the path
// passed as one argument and no shell involved; does not wait for the file manager. Returns the
// prepareFolder code, -299 when xdg-open cannot be started, else 0.
int openFolderInExplorer(const std::string& path, bool create);
// Hands a URL or an absolute file path to the desktop's handler through xdg-open, as one argument,
// no shell involved, without waiting: 0, or -299 when the target is empty or starts with "-" (an
// option to xdg-open) or xdg-open cannot be started.
int openUrlWithDefaultHandler(const std::string& url);
// A program started in the background and kept as our child: `ended` is a descriptor that
// becomes readable once the program has ended. Both stay -1 where the system cannot watch a
// process: the program is then let go, as openUrlWithDefaultHandler lets it go.
struct WatchedProgram {
  int pid = -1;
  int ended = -1;
};
// As openUrlWithDefaultHandler, but xdg-open is watched rather than let go, so that its failure
// (no handler found, or a browser that would not run) can be heard: 0 with the watch filled, or
// -299 with nothing started.
int openUrlWatched(const std::string& url, WatchedProgram& watch);
// Once the watch's descriptor is readable: reaps the program, closes the descriptor and empties
// the watch. The program's exit status (0 when it succeeded), or -1 when a signal ended it.
// Waits for a program that has not ended.
int endOfWatchedProgram(WatchedProgram& watch);

// A copy without leading and trailing blanks, tabs, CR and LF.
std::string trimWhitespace(const std::string& text);
// The part after the last "/", and in `folder` the part before it (empty without a "/").
std::string fileNameFromPath(const std::string& path, std::string& folder);

// Reads a whole file byte for byte: 0, or -198 when it is missing or cannot be read.
int readTextFile(const std::string& path, std::string& text);
// Writes every byte to a descriptor, across short and interrupted writes; false on an error.
bool writeFully(int fd, const void* data, size_t size);
// A name for a temporary in the folder of `path`, to be renamed over it: the first bytes of the
// file name, then `suffix`. Short whatever the length of the name, so any name the file system
// takes can be written through it.
std::string temporaryBeside(const std::string& path, const std::string& suffix);
// Writes the content to a new file beside `path` (with that mode, named by temporaryBeside),
// flushes it to the disk and renames it over `path`: a failure at any step leaves the old file
// whole and nothing beside it. 0, or the errno of the step that failed.
int replaceFileAtomically(const std::string& path, const std::string& content, unsigned mode);
// Appends everything up to the end of the input to `text`; false on a read error.
bool readFully(int fd, std::string& text);
// Length of an open file; the position is left at the start. A null file gives 0.
int64_t fileSize(std::FILE* file);
// The running program's name without folder and extension, plus ".txt"; empty on failure.
std::string programTextFileName();
// The program's information text in the firmware folder, or empty text when there is none.
std::string readFirmwareFolderInfoText();

}  // namespace Pelorvane
