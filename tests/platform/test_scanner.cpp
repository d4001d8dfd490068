/*
 * Runs the scanner wrapper against SANE's simulated devices, so no hardware is needed and the
 * pixels of a page are known beforehand. One test_backend lives as long as the test object and is
 * shared by the tests. A test first writes the settings it wants and then makes a
 * platform::scanner, as the settings are read when a session starts; a test that needs two
 * settings ends its first session before it writes the second. Pages are then judged by format,
 * size and pixels.
 */
#include "platform/scanner.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

namespace {

// SANE's test backend alone. SANE takes its configuration folder from the
// environment once per process, so the folder stays and each test rewrites the
// settings that the next session reads.
class test_backend {
public:
    test_backend()
    {
        // Only the test backend is named here, so SANE loads no driver for a real device. The
        // variable must be set before the first session of the process.
        write("dll.conf", "test\n");
        qputenv("SANE_CONFIG_DIR", dir_.path().toLocal8Bit());
    }
    // Opening for writing truncates, so nothing is left of the settings of the test before. Two
    // devices give the names test:0 and test:1.
    void configure(const QByteArray &settings) { write("test.conf", "number_of_devices 2\nresolution 50.0\n" + settings); }

private:
    void write(const QString &name, const QByteArray &text)
    {
        QFile f(dir_.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir_;
};

// pixel() gives the colour through the image's colour table, so this works for one-bit images too.
// An image without pixels gives true.
bool every_pixel(const QImage &img, QRgb colour)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != colour)
                return false;
    return true;
}

bool has_colour(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                return true;
        }
    return false;
}

} // namespace

class test_scanner : public QObject {
    Q_OBJECT
    test_backend backend;

private Q_SLOTS:
    void lists_the_devices()
    {
        backend.configure("test-picture \"Color pattern\"\n");
        platform::scanner s;
        QVERIFY(s.ready());
        QString error;
        const auto devices = s.devices(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList names;
        for (const auto &d : devices)
            names << d.name;
        QCOMPARE(names, (QStringList{"test:0", "test:1"}));
        QVERIFY(!devices[0].vendor.isEmpty());
    }

    void pixel_types_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("format");
        QTest::newRow("any: the device's default, grey") << int(platform::pixel_type::any) << int(QImage::Format_Grayscale8);
        QTest::newRow("black and white") << int(platform::pixel_type::black_and_white) << int(QImage::Format_Mono);
        QTest::newRow("grey") << int(platform::pixel_type::grey) << int(QImage::Format_Grayscale8);
        QTest::newRow("colour") << int(platform::pixel_type::colour) << int(QImage::Format_RGB888);
    }
    void pixel_types()
    {
        QFETCH(int, type);
        QFETCH(int, format);
        backend.configure("test-picture \"Color pattern\"\n");
        platform::scanner s;
        const auto page = s.acquire("test:0", static_cast<platform::pixel_type>(type));
        QVERIFY2(page.ok(), qPrintable(page.error));
        QCOMPARE(int(page.image.format()), format);
        // 80 x 100 mm at 50 dpi.
        QCOMPARE(page.image.width(), 157);
        // At 50 dpi 100 mm is 100 / 25.4 * 50 = 196.85 pixels and 80 mm is 157.48; both are cut
        // down, not rounded.
        QCOMPARE(page.image.height(), 196);
        QCOMPARE(has_colour(page.image), static_cast<platform::pixel_type>(type) == platform::pixel_type::colour);
    }

    // Solid pictures show a swapped meaning of the bits at once: an inverted page would fail both
    // halves.
    void black_and_white_pages_come_out_right()
    {
        {
            backend.configure("test-picture \"Solid black\"\n");
            platform::scanner s;
            const auto page = s.acquire("test:0", platform::pixel_type::black_and_white);
            QVERIFY2(page.ok(), qPrintable(page.error));
            QVERIFY(every_pixel(page.image, qRgb(0, 0, 0)));
        }
        {
            backend.configure("test-picture \"Solid white\"\n");
            platform::scanner s;
            const auto page = s.acquire("test:1", platform::pixel_type::black_and_white);
            QVERIFY2(page.ok(), qPrintable(page.error));
            QVERIFY(every_pixel(page.image, qRgb(255, 255, 255)));
        }
    }

    void three_passes_give_the_same_colour_page()
    {
        QImage single;
        {
            backend.configure("test-picture \"Color pattern\"\n");
            platform::scanner s;
            single = s.acquire("test:0", platform::pixel_type::colour).image;
        }
        // In three-pass mode the device sends red, green and blue as separate frames, which must
        // be put together into the same image as one pass gives.
        backend.configure("test-picture \"Color pattern\"\nthree-pass true\n");
        platform::scanner s;
        const auto page = s.acquire("test:0", platform::pixel_type::colour);
        QVERIFY2(page.ok(), qPrintable(page.error));
        // The first page's error is not looked at above, so a null image is ruled out before the
        // comparison.
        QVERIFY(!single.isNull());
        QCOMPARE(page.image, single);
    }

    void saved_as_jpeg()
    {
        backend.configure("test-picture \"Color pattern\"\n");
        platform::scanner s;
        QTemporaryDir tmp;
        // JPEG has no one-bit form, so the black and white page has to be converted on saving. The
        // second save writes over the first.
        for (auto type : {platform::pixel_type::colour, platform::pixel_type::black_and_white}) {
            const auto page = s.acquire("test:0", type);
            QVERIFY2(page.ok(), qPrintable(page.error));
            const QString path = tmp.filePath(QString::fromUtf8("2012.15 (1).jpg"));
            QString error;
            QVERIFY2(platform::save_jpeg(page.image, path, &error), qPrintable(error));
            QImageReader reader(path);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), page.image.size());
        }
        QString error;
        // The folder nincs does not exist, so the save must fail and say why.
        QVERIFY(!platform::save_jpeg(QImage(10, 10, QImage::Format_RGB888), tmp.filePath("nincs/lap.jpg"), &error));
        QVERIFY(!error.isEmpty());
    }

    void unknown_device_is_reported()
    {
        backend.configure("");
        platform::scanner s;
        const auto page = s.acquire("nincs:0", platform::pixel_type::grey);
        QVERIFY(!page.ok());
        QVERIFY2(page.error.contains("nincs:0"), qPrintable(page.error));
    }
};

QTEST_GUILESS_MAIN(test_scanner)
#include "test_scanner.moc"
