#include "sharedpicture.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Mapping
{
    void *address = nullptr;
    size_t bytes = 0;
};

void unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    ::munmap(mapping->address, mapping->bytes);
    delete mapping;
}

} // namespace

QImage SharedPicture::map(int fd, QSize pixels, int stride)
{
    struct stat st = {};
    if (fd < 0 || pixels.isEmpty() || stride < pixels.width() * 4 || ::fstat(fd, &st) != 0) {
        return {};
    }
    const size_t bytes = size_t(stride) * size_t(pixels.height());
    // Memory shorter than the picture would fault where the picture is read.
    if (st.st_size < 0 || size_t(st.st_size) < bytes) {
        return {};
    }
    // A page of zeros on either side of the memory. The painter's vector
    // loads start up to a vector's width before a row's first pixel and end
    // past its last, with a mask holding back what lies outside; where that
    // is memory nobody mapped (before the first row, after the last), a
    // processor that honours the mask reads nothing, but one emulated
    // instruction by instruction faults there (seen under qemu's).
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t inner = (bytes + page - 1) / page * page;
    const size_t whole = inner + 2 * page;
    void *reserved = ::mmap(nullptr, whole, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED) {
        return {};
    }
    auto *first = static_cast<uchar *>(reserved) + page;
    if (::mmap(first, bytes, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
        ::munmap(reserved, whole);
        return {};
    }
    // Read only: the image never writes into it, and one made from it (a
    // copy asked for) is a copy.
    return QImage(first, pixels.width(), pixels.height(), stride, QImage::Format_ARGB32_Premultiplied, unmap,
                  new Mapping{reserved, whole});
}
