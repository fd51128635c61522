// Output files that appear together or not at all: each is written under a temporary name in its own
// folder and renamed into place only when every file of the set has been written. A job that fails
// leaves no partial files behind, and no folder it made for them.
//
// What an output path may be:
// - a new path or a regular file: written under a hidden temporary name (.NAME.tmp-XXXXXX) next to it and
//   renamed over it; an existing file keeps its permissions;
// - a symbolic link: followed to its final target (a chain of links too, 40 at most), and that target is
//   treated by these rules, so the link stays a link and the file it names gets the output (a dangling
//   link makes its target); a target in another folder gets its temporary file in that folder;
// - a character or block device or a FIFO (/dev/null, /dev/stdout, a named pipe): written directly, without
//   a temporary file and never replaced, with every write and the close checked (a full device is a
//   failure, exit 2); a FIFO's writer waits for its reader;
// - a folder or a socket: refused;
// - nothing is ever created or replaced in /dev: there only the devices themselves are written.
// Hidden temporary files (and folders the set made) are removed when the set is dropped uncommitted, and
// also when the program is ended by SIGINT, SIGTERM or SIGHUP (InstallCleanupHandlers): the handler unlinks
// the paths of a fixed table, then lets the signal end the program as it would have.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "facade/Host.h"

namespace QuenorCli {

class OutputSet {
  public:
    OutputSet() = default;
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;
    /// Removes every temporary file not yet committed, then the folders MakeFolder made (when empty).
    ~OutputSet();

    /// Reserves the file for target (see the header for what target may be) and returns the path to write:
    /// a fresh temporary file next to the target, or the device or FIFO itself. The folder must exist, or
    /// be one that MakeFolder was asked for. OutputError when the folder cannot take it, the target is
    /// reserved already, is an input of the job, a folder, a socket, or a new or regular file in /dev.
    std::filesystem::path Reserve(const std::filesystem::path& target);
    /// An input file of the job: Reserve refuses to put an output in its place.
    void Protect(const std::filesystem::path& input) { m_inputs.push_back(input); }
    /// Makes the folder (and its parents) unless it exists; an uncommitted set removes the folders it
    /// made again when they are empty. OutputError when it cannot, or when the path is a file.
    void MakeFolder(const std::filesystem::path& folder);
    /// The reserved file's path for the library's report writers, as a host string. OutputError naming the
    /// target when the path is not valid UTF-8 (the temporary file's own name always is; a folder's need not be).
    Host::String HostPathOf(const std::filesystem::path& temp) const;
    /// Writes text (bytes as given) to a reserved file.
    void Write(const std::filesystem::path& temp, const std::string& bytes);
    /// Writes the text that produce hands to its sink, piece by piece, to a reserved file.
    void Write(const std::filesystem::path& temp,
               const std::function<void(const std::function<void(std::string_view)>&)>& produce);
    /// Renames every reserved file to its target. OutputError when one cannot be renamed.
    void Commit();
    /// The targets, in the order they were reserved.
    std::vector<std::filesystem::path> Targets() const;

  private:
    struct Item {
        std::filesystem::path temp, target;
        /// The target with its links followed: what the temporary file is renamed to.
        std::filesystem::path final;
        /// Written in place (a device or a FIFO): no temporary file, nothing to rename.
        bool direct = false;
        /// Slot of the temporary file in the signal handler's table (-1: none).
        int slot = -1;
    };
    const Item& Find(const std::filesystem::path& temp) const;
    std::vector<Item> m_items;
    std::vector<std::filesystem::path> m_inputs;
    /// Folders made by MakeFolder, outermost first, with their slots in the signal handler's table.
    std::vector<std::pair<std::filesystem::path, int>> m_made;
    bool m_committed = false;
};

/// True when target lies directly in folder (compared as absolute paths, lexically): an output folder
/// that a file of the job goes into is made for it.
bool InFolder(const std::filesystem::path& target, const std::filesystem::path& folder);

/// Reports a failed computation: runs write (which writes what a failed job leaves, the JSON result with
/// status "failed"), then raises ComputeError(message). When write fails, the output's failure becomes
/// the error's note: the computation's failure is what the exit status and the first line report.
[[noreturn]] void FailComputation(const std::string& message, const std::function<void()>& write);

/// Makes the folder (and its parents) unless it exists; OutputError when it cannot, or when the path
/// is a file.
void MakeFolder(const std::filesystem::path& folder);

/// Installs the handlers of SIGINT, SIGTERM and SIGHUP that remove the temporary files and the folders
/// made of every output set not yet committed, then end the program by the same signal. Called once at
/// start-up.
void InstallCleanupHandlers();

/// A path for the library's report writers: the file name as a host string (OutputError when the
/// name is not valid UTF-8, the platform's encoding of file names).
Host::String HostPath(const std::filesystem::path& path);

/// Writes bytes to standard output and flushes; OutputError when that fails.
void WriteStdout(const std::string& bytes);
/// The same with the text that produce hands to its sink, piece by piece.
void WriteStdout(const std::function<void(const std::function<void(std::string_view)>&)>& produce);

}  // namespace QuenorCli
