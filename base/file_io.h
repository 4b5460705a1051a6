#pragma once
// File handling that every program shares, so that no program blocks on a
// FIFO, reads a device until memory runs out, or destroys a good file:
// inputs are opened only when they are regular files, outputs are staged in
// temporary files beside their targets and renamed into place together once
// every one of them is complete. Errors come back as text naming the file.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sky {

// Opens a regular file for reading without ever blocking (a FIFO or a device
// is refused before anything is read). Returns the descriptor, or -1 with a
// message in *error.
int OpenRegularFile(const std::string& path, std::string* error);

// The whole of a regular file of at most max_bytes bytes.
std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, uint64_t max_bytes,
                                                    std::string* error);

// True when both paths name one existing file (same device and inode), however
// they are spelled; used to refuse an output that would overwrite its input.
bool IsSameFile(const std::string& a, const std::string& b);

// A set of output files written together: each is staged in a temporary file
// beside its target; Commit renames them all into place only after every one
// was written and synced. Anything not committed is removed, so a failure
// leaves every existing file as it was. Where the file system allows, the
// temporary has no name until Commit, so a writer that is killed part way
// leaves nothing behind.
class StagedFiles {
public:
    StagedFiles();
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Starts the output for target and returns its stream, or null with a
    // message in *error (the folder cannot be written, the target is a folder).
    // A failed write on the stream sets errno as the system reported it.
    std::FILE* Stage(const std::string& target, std::string* error);
    // Writes, syncs and closes every staged file, then renames them all into
    // place. On failure nothing is renamed and *error names the file and the
    // system's reason (a full disk is "No space left on device").
    bool Commit(std::string* error);
    // Removes every staged file that was not committed.
    void Discard();

    struct Entry;

private:
    std::vector<std::unique_ptr<Entry>> entries_;
};

// One file written through StagedFiles.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error);

}  // namespace sky
