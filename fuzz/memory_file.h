#pragma once
// The fuzz input as a file in memory, for readers that take a descriptor.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// A descriptor of a memory file holding the bytes, or -1.
inline int MemoryFile(const char* name, const uint8_t* data, size_t size) {
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return -1;
    }
    return fd;
}
