#pragma once

#include <QtCore/QSize>
#include <QtGui/QImage>

// The board code process's picture as the program reads it: the process's
// memory mapped read-only under an image, with no copy. The mapping lasts as
// long as the last image over it, so whatever still draws from a picture
// (the scene, a texture waiting to be uploaded) keeps its memory.
class SharedPicture
{
public:
    // An image over the first `stride` × `pixels.height()` bytes of `fd`, or
    // a null image where they cannot be mapped.
    static QImage map(int fd, QSize pixels, int stride);
};
