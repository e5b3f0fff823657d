// Draws the program's own logo and window icon:
//   vantrelpc_logo.png  the sidebar logo, 624 x 417 (three times its 208 x 139 box)
//   vantrelpc.ico       the window icon, 16 to 256 pixels
// Usage: vantrel_make_assets <folder>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <vector>

namespace {

const QColor kAccent("#299DEF");
const QColor kAccent2("#5FE3FF");

// The mark: a "V" of two rounded strokes with a slider knob on its right
// arm, inside the square (x, y, s, s).
void draw_mark(QPainter& p, qreal x, qreal y, qreal s) {
  QLinearGradient g(x, y, x + s, y + s);
  g.setColorAt(0, kAccent2);
  g.setColorAt(1, QColor("#1E7FD8"));
  QPen pen(QBrush(g), s * 0.17, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath v;
  v.moveTo(x + s * 0.16, y + s * 0.2);
  v.lineTo(x + s * 0.5, y + s * 0.82);
  v.lineTo(x + s * 0.84, y + s * 0.2);
  p.drawPath(v);
  // The knob sits a third of the way down the right arm.
  qreal kx = x + s * 0.84 - (s * 0.34) * 0.33, ky = y + s * 0.2 + (s * 0.62) * 0.33;
  p.setPen(QPen(QColor("#0F1115"), s * 0.05));
  p.setBrush(kAccent2);
  p.drawEllipse(QPointF(kx, ky), s * 0.11, s * 0.11);
}

QImage logo() {
  const int w = 624, h = 417;
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  draw_mark(p, (w - 210) / 2.0, 12, 210);
  QFont name("DejaVu Sans");
  name.setPixelSize(78);
  name.setWeight(QFont::DemiBold);
  p.setFont(name);
  p.setPen(QColor("#FFFFFF"));
  p.drawText(QRectF(0, 228, w, 100), Qt::AlignHCenter | Qt::AlignVCenter, "Vantrel PC");
  QFont maker("DejaVu Sans");
  maker.setPixelSize(30);
  maker.setLetterSpacing(QFont::AbsoluteSpacing, 9);
  p.setFont(maker);
  p.setPen(QColor("#9AA0AB"));
  p.drawText(QRectF(0, 332, w, 60), Qt::AlignHCenter | Qt::AlignVCenter, "BRINDLECOR");
  return img;
}

QImage icon(int size) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, 0, size);
  bg.setColorAt(0, QColor("#1A1E26"));
  bg.setColorAt(1, QColor("#0B0D11"));
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
  qreal m = size * 0.1;
  draw_mark(p, m, m * 1.2, size - 2 * m);
  return img;
}

void put16(QByteArray& b, int v) {
  b.append(char(v & 0xFF));
  b.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, quint32 v) {
  put16(b, int(v & 0xFFFF));
  put16(b, int(v >> 16));
}

// One icon image as a 32-bit bottom-up bitmap with an empty AND mask (the
// alpha channel carries the shape), the form every Windows version reads.
QByteArray dib(const QImage& src) {
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  const int n = img.width();
  const int mask_row = ((n + 31) / 32) * 4;
  QByteArray b;
  put32(b, 40);
  put32(b, quint32(n));
  put32(b, quint32(2 * n));
  put16(b, 1);
  put16(b, 32);
  put32(b, 0);
  put32(b, quint32(n * n * 4 + mask_row * n));
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  for (int y = n - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < n; ++x) {
      b.append(char(qBlue(line[x])));
      b.append(char(qGreen(line[x])));
      b.append(char(qRed(line[x])));
      b.append(char(qAlpha(line[x])));
    }
  }
  b.append(QByteArray(mask_row * n, '\0'));
  return b;
}

QByteArray png(const QImage& img) {
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return b;
}

// An .ico file: bitmaps up to 64 pixels, PNG for the large sizes.
QByteArray ico(const std::vector<int>& sizes) {
  std::vector<QByteArray> data;
  for (int s : sizes) data.push_back(s >= 128 ? png(icon(s)) : dib(icon(s)));
  QByteArray out;
  put16(out, 0);
  put16(out, 1);
  put16(out, int(sizes.size()));
  quint32 offset = 6 + 16 * quint32(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    int s = sizes[i];
    out.append(char(s >= 256 ? 0 : s));
    out.append(char(s >= 256 ? 0 : s));
    out.append(char(0));
    out.append(char(0));
    put16(out, 1);
    put16(out, 32);
    put32(out, quint32(data[i].size()));
    put32(out, offset);
    offset += quint32(data[i].size());
  }
  for (const auto& d : data) out.append(d);
  return out;
}

bool write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vantrel_make_assets <folder>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QString dir = QString::fromLocal8Bit(argv[1]);
  bool ok = logo().save(dir + "/vantrelpc_logo.png", "PNG") &&
            write(dir + "/vantrelpc.ico", ico({16, 20, 24, 32, 40, 48, 64, 128, 256}));
  if (!ok) std::fprintf(stderr, "could not write the assets into %s\n", argv[1]);
  return ok ? 0 : 1;
}
