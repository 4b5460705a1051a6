#pragma once
// A file layer over SQLite's default one whose temporary files (sorts,
// DISTINCT and UNION sets, materialised views) may together hold at most a
// given number of bytes: a write beyond fails as on a full disk. A query on
// an outside file then cannot fill the disk, which no pragma bounds (the
// temp schema's page limit does not reach those files, and heap limits are
// for the whole process). Other files pass to the default layer untouched.
//
// Each object registers a layer of its own name; connections opened with
// that name (sqlite3_open_v2's last argument) count against its bound. The
// object must outlive them.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace sky {

class BoundedTempVfs {
public:
    explicit BoundedTempVfs(int64_t limit_bytes);
    ~BoundedTempVfs();
    BoundedTempVfs(const BoundedTempVfs&) = delete;
    BoundedTempVfs& operator=(const BoundedTempVfs&) = delete;

    // Null when the default layer is missing.
    const char* name() const { return registered_ ? name_.c_str() : nullptr; }

private:
    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                    int* out_flags);
    static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset);
    static int Truncate(sqlite3_file* file, sqlite3_int64 size);
    static int Close(sqlite3_file* file);
    // Moves a file's share of the bound (`counted`) to `end` bytes; false when
    // it would pass the bound.
    bool Claim(sqlite3_int64& counted, sqlite3_int64 end);

    sqlite3_vfs vfs_{};
    sqlite3_vfs* base_ = nullptr;
    sqlite3_io_methods methods_{};
    std::string name_;
    bool registered_ = false;
    const int64_t limit_;
    std::atomic<int64_t> used_{0};
};

}  // namespace sky
