#pragma once
// What a widget draws as text, and whether outside names in it are drawn as isolated runs: the
// real widget and its children rendered as the screen would onto a ChuDaVe (chu_da_ve.h), which
// keeps every text item in drawing order (a widget with a graphics effect, a shadow, would draw
// itself through a picture: its effect is off while it is rendered). A name drawn as an
// isolated run arrives with its isolate's marks (FSI U+2068, PDI U+2069) as items of their own
// around it.
#include <algorithm>

#include <QGraphicsEffect>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "chu_da_ve.h"

class ChuVeThu {
 public:
  // The text items w draws at its size (and those of its visible children).
  static QStringList cua(QWidget* w) {
    QList<QPointer<QGraphicsEffect>> tat;
    QList<QWidget*> ds = w->findChildren<QWidget*>();
    ds.prepend(w);
    for (QWidget* c : ds)
      if (QGraphicsEffect* e = c->graphicsEffect(); e && e->isEnabled()) {
        e->setEnabled(false);
        tat << e;
      }
    ChuDaVe d(w->size());
    w->render(&d, QPoint(), QRegion(), QWidget::DrawChildren);
    for (const QPointer<QGraphicsEffect>& e : tat)
      if (e) e->setEnabled(true);
    return d.chu();
  }
  // The items joined in their order: an isolated run is FSI, the run and PDI one after another.
  static QString noi(const QStringList& manh) { return manh.join(QString()); }
  // The name as an isolated run.
  static QString lap(const QString& ten) { return QChar(0x2068) + ten + QChar(0x2069); }
  // Whether the items hold the name, and as an isolated run wherever they hold it.
  static bool coLap(const QStringList& manh, const QString& ten) {
    const QString n = noi(manh);
    const qsizetype moi = n.count(ten);
    return moi > 0 && n.count(lap(ten)) == moi;
  }
  // Whether the items hold the text, and inside an isolated run (of which it may be only a part)
  // wherever they hold it.
  static bool trongLap(const QStringList& manh, const QString& chu) {
    const QString n = noi(manh);
    qsizetype moi = 0;
    for (qsizetype j = n.indexOf(chu); j >= 0; j = n.indexOf(chu, j + 1), ++moi) {
      int sau = 0;
      for (qsizetype k = 0; k < j; ++k) sau += n[k] == QChar(0x2068) ? 1 : n[k] == QChar(0x2069) ? -1 : 0;
      if (sau <= 0 || n.mid(j, chu.size()).contains(QChar(0x2069))) return false;
    }
    return moi > 0;
  }
  // What was drawn around the name, its marks spelt out (a failure's message).
  static QString quanh(const QStringList& manh, const QString& ten) {
    const QString n = noi(manh);
    qsizetype i = -1;
    // The first place where it is drawn without its marks, else the first.
    for (qsizetype j = n.indexOf(ten); j >= 0 && i < 0; j = n.indexOf(ten, j + 1))
      if (!n.mid(0, j).endsWith(QChar(0x2068)) || !n.mid(j + ten.size()).startsWith(QChar(0x2069))) i = j;
    if (i < 0) i = n.indexOf(ten);
    if (i < 0) return QStringLiteral("the name was not drawn");
    const qsizetype dau = std::max<qsizetype>(0, i - 12);
    return QStringLiteral("drawn: ") + n.mid(dau, i - dau + ten.size() + 12)
                                           .replace(QChar(0x2068), QStringLiteral("<FSI>"))
                                           .replace(QChar(0x2069), QStringLiteral("<PDI>"));
  }
};
