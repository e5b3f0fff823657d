// The window side of the self-check, built only with the window.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtGlobal>
#include <stdexcept>

#include "entry/selftest_parts.h"
#include "gui/selfcheck.h"

namespace vantrel {

void selfcheck_qt_widgets() {
  if (QApplication::staticMetaObject.className() == nullptr) {
    throw std::runtime_error("Qt Widgets is not usable.");
  }
}

void selfcheck_qt_gui() {
  // Painting into an image needs no window and no display.
  QImage img(4, 4, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.fillRect(0, 0, 2, 2, Qt::white);
  p.end();
  if (img.pixel(0, 0) != qRgb(255, 255, 255)) throw std::runtime_error("Qt GUI cannot paint.");
}

void selfcheck_gui() { window_selfcheck(); }

}  // namespace vantrel
