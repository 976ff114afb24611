// Prints a picture's width, height and number of distinct colours, for the
// shell scripts that check the pictures they made: "687 657 1204".

#include <QGuiApplication>
#include <QImage>
#include <QSet>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_facts FILE.png\n");
        return 2;
    }
    const QImage picture = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) {
        std::fprintf(stderr, "%s is no picture\n", argv[1]);
        return 1;
    }
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(line[x]);
    }
    std::printf("%d %d %lld\n", picture.width(), picture.height(), static_cast<long long>(colours.size()));
    return 0;
}
