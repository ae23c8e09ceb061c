// The board code process's picture as the program reads it: the process's
// memory itself, readable as far as the painter's vector loads reach on
// either side of it, and kept while any image over it lives.
#include "sharedpicture.h"

#include <QtGui/QPainter>
#include <QtTest/QtTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Whether `bytes` at `address` can be read, asked of the kernel so that
// memory not mapped answers instead of faulting.
bool readable(const void *address, size_t bytes)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    const ssize_t written = ::write(pipeFds[1], address, bytes);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return written == ssize_t(bytes);
}

// The process's side: memory of `bytes` it draws into.
struct ProcessMemory
{
    int fd = -1;
    uchar *drawn = nullptr;
    size_t bytes = 0;

    explicit ProcessMemory(size_t size)
        : bytes(size)
    {
        fd = ::memfd_create("picture", MFD_CLOEXEC);
        if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0) {
            return;
        }
        void *mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        drawn = mapped == MAP_FAILED ? nullptr : static_cast<uchar *>(mapped);
    }
    ~ProcessMemory()
    {
        if (drawn) {
            ::munmap(drawn, bytes);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Every pixel opaque and told apart from its neighbours.
    void draw(QSize pixels, int stride, quint32 seed)
    {
        for (int y = 0; y < pixels.height(); ++y) {
            auto *row = reinterpret_cast<quint32 *>(drawn + qsizetype(y) * stride);
            for (int x = 0; x < pixels.width(); ++x) {
                row[x] = 0xff000000u | ((quint32(x) * 2654435761u + quint32(y) * 40503u + seed) & 0xffffffu);
            }
        }
    }
};

} // namespace

class TstSharedPicture : public QObject
{
    Q_OBJECT

private slots:
    // Sizes whose memory ends inside a page and exactly at its end (where
    // the next page may be nobody's), the program's two measured sizes
    // among them.
    void readsTheProcessMemory_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<int>("stride");
        QTest::addRow("1x1") << QSize(1, 1) << 4;
        QTest::addRow("3x5") << QSize(3, 5) << 12;
        QTest::addRow("one page") << QSize(1024, 1) << 4096;
        QTest::addRow("rows wider than the picture") << QSize(37, 11) << 160;
        QTest::addRow("500x600") << QSize(500, 600) << 2000;
        QTest::addRow("1920x1080") << QSize(1920, 1080) << 7680;
    }

    void readsTheProcessMemory()
    {
        QFETCH(QSize, pixels);
        QFETCH(int, stride);
        const size_t bytes = size_t(stride) * size_t(pixels.height());
        ProcessMemory memory(bytes);
        QVERIFY(memory.drawn);
        memory.draw(pixels, stride, 1);
        QImage picture = SharedPicture::map(memory.fd, pixels, stride);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), pixels);
        QCOMPARE(picture.bytesPerLine(), stride);

        // A vector load reaches up to its width before a row's start and
        // past its end, its mask holding back what lies outside; a
        // processor that emulates the mask may still fault there.
        const uchar *bits = picture.constBits();
        QVERIFY2(readable(bits - 64, 64), "before the picture's first row");
        QVERIFY2(readable(bits + bytes, 64), "after the picture's last row");

        // The memory itself, not a copy: what the process draws next is
        // what is read.
        memory.draw(pixels, stride, 7);
        QCOMPARE(std::memcmp(bits, memory.drawn, bytes), 0);

        // Drawn onto rows at each alignment a window's may have.
        for (int shift = 0; shift < 8; ++shift) {
            QImage window(pixels.width() + 8, pixels.height(), QImage::Format_ARGB32_Premultiplied);
            window.fill(Qt::transparent);
            QPainter painter(&window);
            painter.drawImage(QPointF(shift, 0), picture);
            painter.end();
            QCOMPARE(window.copy(shift, 0, pixels.width(), pixels.height()), picture);
        }
    }

    void mappingLastsWithTheLastImage()
    {
        const QSize pixels(64, 64);
        ProcessMemory memory(64 * 64 * 4);
        memory.draw(pixels, 256, 3);
        QImage shown = SharedPicture::map(memory.fd, pixels, 256);
        QVERIFY(!shown.isNull());
        const uchar *bits = shown.constBits();
        {
            // What the scene holds while the item moves on to new memory.
            const QImage held = shown;
            shown = QImage();
            QVERIFY(readable(bits, 64 * 64 * 4));
            QCOMPARE(held.pixel(5, 9), QImage(memory.drawn, 64, 64, QImage::Format_ARGB32_Premultiplied).pixel(5, 9));
        }
        QVERIFY2(!readable(bits, 64), "the memory stays mapped after its last image");
    }

    void refusesWhatCannotBeRead_data()
    {
        QTest::addColumn<int>("fileBytes");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<int>("stride");
        QTest::addRow("no memory") << -1 << QSize(4, 4) << 16;
        QTest::addRow("rows narrower than the picture") << 256 << QSize(4, 4) << 12;
        QTest::addRow("no picture") << 256 << QSize(0, 4) << 16;
        QTest::addRow("memory one byte short") << 255 << QSize(4, 4) << 64;
    }

    void refusesWhatCannotBeRead()
    {
        QFETCH(int, fileBytes);
        QFETCH(QSize, pixels);
        QFETCH(int, stride);
        if (fileBytes < 0) {
            QVERIFY(SharedPicture::map(-1, pixels, stride).isNull());
            return;
        }
        ProcessMemory memory{size_t(fileBytes)};
        QVERIFY(memory.drawn);
        QVERIFY(SharedPicture::map(memory.fd, pixels, stride).isNull());
        QVERIFY(!SharedPicture::map(memory.fd, QSize(4, 4), 16).isNull());
    }
};

QTEST_GUILESS_MAIN(TstSharedPicture)
#include "tst_sharedpicture.moc"
