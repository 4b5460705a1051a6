/*
 * Registers a copy of the default layer with its own open call, which puts a header in front of
 * temporary files. The header's methods forward to the real file behind it, but Write first claims
 * any growth from the shared counter used_, while Truncate and Close give bytes back. Each file
 * remembers its own share in end, so used_ is the sum over the open temporary files.
 */
#include "store/bounded_temp_vfs.h"

#include <algorithm>
#include <cstdio>

namespace sky {

namespace {

// A temporary file: our header, then the default layer's own file.
struct TempFile {
    // Must stay first: SQLite hands back an sqlite3_file pointer, which Temp casts to the whole
    // struct.
    sqlite3_file header;
    BoundedTempVfs* owner;
    sqlite3_int64 end;  // the bytes this file counts against the bound
    sqlite3_file* real;
};
// Rounded up to a multiple of 8 to keep the real file behind it aligned: 20 bytes would take 24.
constexpr int kHeaderSize = (sizeof(TempFile) + 7) / 8 * 8;

constexpr int kTemporary = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TRANSIENT_DB |
                           SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL;

TempFile& Temp(sqlite3_file* file) { return *reinterpret_cast<TempFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Temp(file).real; }

}  // namespace

BoundedTempVfs::BoundedTempVfs(int64_t limit_bytes) : limit_(limit_bytes) {
    base_ = sqlite3_vfs_find(nullptr);
    if (base_ == nullptr) return;
    char unique[48];
    std::snprintf(unique, sizeof unique, "sky-bounded-temp-%p", static_cast<void*>(this));
    name_ = unique;
    vfs_ = *base_;
    vfs_.iVersion = std::min(base_->iVersion, 3);
    // SQLite allocates this many bytes per file, so header and real file share one block.
    vfs_.szOsFile = kHeaderSize + base_->szOsFile;
    vfs_.pNext = nullptr;
    vfs_.zName = name_.c_str();
    vfs_.pAppData = this;
    vfs_.xOpen = &BoundedTempVfs::Open;

    // Version 1 offers no memory mapping, so file content goes through xRead and xWrite and growth
    // cannot bypass the count.
    methods_.iVersion = 1;
    methods_.xClose = &BoundedTempVfs::Close;
    methods_.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
        return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
    };
    methods_.xWrite = &BoundedTempVfs::Write;
    methods_.xTruncate = &BoundedTempVfs::Truncate;
    methods_.xSync = [](sqlite3_file* f, int flags) {
        return Real(f)->pMethods->xSync(Real(f), flags);
    };
    methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
        return Real(f)->pMethods->xFileSize(Real(f), size);
    };
    methods_.xLock = [](sqlite3_file* f, int lock) {
        return Real(f)->pMethods->xLock(Real(f), lock);
    };
    methods_.xUnlock = [](sqlite3_file* f, int lock) {
        return Real(f)->pMethods->xUnlock(Real(f), lock);
    };
    methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
        return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
    };
    methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
        return Real(f)->pMethods->xFileControl(Real(f), op, arg);
    };
    methods_.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
        return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
    };
    // The 0 keeps this layer from becoming the default; connections have to ask for it by name.
    registered_ = sqlite3_vfs_register(&vfs_, 0) == SQLITE_OK;
}

BoundedTempVfs::~BoundedTempVfs() {
    if (registered_) sqlite3_vfs_unregister(&vfs_);
}

int BoundedTempVfs::Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                         int* out_flags) {
    auto* self = static_cast<BoundedTempVfs*>(vfs->pAppData);
    // Named database files are the default layer's alone, in the same memory.
    if (name != nullptr && (flags & kTemporary) == 0) {
        // base_ is passed instead of vfs, because pAppData in our copy now points to this object.
        return self->base_->xOpen(self->base_, name, file, flags, out_flags);
    }
    TempFile& temp = Temp(file);
    // SQLite calls xClose on a file whose pMethods is set, even after a failed open, so it stays
    // null until the real open succeeds.
    temp.header.pMethods = nullptr;
    temp.owner = self;
    temp.end = 0;
    temp.real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kHeaderSize);
    const int rc = self->base_->xOpen(self->base_, name, temp.real, flags, out_flags);
    if (rc == SQLITE_OK) temp.header.pMethods = &self->methods_;
    return rc;
}

// Adds first and tests the sum, so two threads cannot both take the last free bytes. With a limit
// of 100 and 90 used, growing by 20 gives 110, which is taken back; counted stays as it was.
bool BoundedTempVfs::Claim(sqlite3_int64& counted, sqlite3_int64 end) {
    const int64_t grows = end - counted;
    if (grows > 0 && used_.fetch_add(grows) + grows > limit_) {
        used_ -= grows;
        return false;
    }
    if (grows < 0) used_ += grows;
    counted = end;
    return true;
}

int BoundedTempVfs::Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    TempFile& temp = Temp(file);
    const sqlite3_int64 end = offset + amount;
    // Only bytes past the furthest end so far are claimed: after 4096 bytes, rewriting them claims
    // nothing and 4096 more at offset 4096 claim 4096. If the real write then fails, the claim
    // stays until a truncate or close.
    if (end > temp.end && !temp.owner->Claim(temp.end, end)) return SQLITE_FULL;
    return temp.real->pMethods->xWrite(temp.real, data, amount, offset);
}

int BoundedTempVfs::Truncate(sqlite3_file* file, sqlite3_int64 size) {
    TempFile& temp = Temp(file);
    // The real file shrinks first; a failed truncate must not free bytes that are still on disk.
    const int rc = temp.real->pMethods->xTruncate(temp.real, size);
    if (rc == SQLITE_OK && size < temp.end) temp.owner->Claim(temp.end, size);
    return rc;
}

int BoundedTempVfs::Close(sqlite3_file* file) {
    TempFile& temp = Temp(file);
    // An end of 0 returns the file's whole share, whatever the real close reports.
    temp.owner->Claim(temp.end, 0);
    const int rc = temp.real->pMethods->xClose(temp.real);
    temp.header.pMethods = nullptr;
    return rc;
}

}  // namespace sky
