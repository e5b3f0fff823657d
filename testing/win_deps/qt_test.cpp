// The cross-built Qt: a widget drawn on the offscreen platform, with text
// (the bundled FreeType and a font folder), and the ICO image plugin that
// the window's icon needs.
#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QTest>

class QtSmoke : public QObject {
  Q_OBJECT
 private slots:
  void runsOffscreen() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen")); }

  void grabsAWidgetWithText() {
    QLabel label(QStringLiteral("Vantrel"));
    label.setStyleSheet(QStringLiteral("background: white; color: black; font-size: 32px"));
    label.resize(240, 80);
    label.show();
    const QImage img = label.grab().toImage();
    QCOMPARE(img.size(), QSize(240, 80));
    int dark = 0;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        dark += qGray(img.pixel(x, y)) < 96 ? 1 : 0;
      }
    }
    // A blank grab (no font found, nothing drawn) has no dark pixel at all.
    QVERIFY2(dark > 50, qPrintable(QStringLiteral("dark pixels: %1").arg(dark)));
  }

  void readsIcoImages() { QVERIFY(QImageReader::supportedImageFormats().contains("ico")); }
};

QTEST_MAIN(QtSmoke)
#include "qt_test.moc"
