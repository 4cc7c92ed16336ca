#pragma once
// Checks that a screen shows all it holds: what is cut, squeezed or elided under a widget, and
// what a widget's texts look like as painted.
//   vpBiCat(root): the shown widgets under root that are smaller than they need (a squeezed
//     row, a text cut at its bottom or with an ellipsis) or that reach out of the widget that
//     holds them (which clips them); empty when nothing is cut.
//   ChuDaVe (chu_da_ve.h): a paint device that keeps the texts drawn on it, with their fonts;
//     vpChuVe(w): the texts w paints.
//   vpRongChuO(field): the width a line edit has for its text (its contents less its margins),
//     to compare with a text's width in its font.
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStringList>
#include <QLayout>
#include <QTest>
#include <QWidget>

#include "chu_da_ve.h"
#include "screens/kit/text.h"

namespace khong_cat {

inline QString ten(const QWidget* w) {
  QString s = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) s += QLatin1Char('#') + w->objectName();
  if (auto* t = qobject_cast<const Text*>(w)) s += QStringLiteral(" \"") + t->hienThi() + QLatin1Char('"');
  if (auto* l = qobject_cast<const QLabel*>(w)) s += QStringLiteral(" \"") + l->text() + QLatin1Char('"');
  return s;
}

// A part of a control of the toolkit (its own line edit, its buttons, a scroll area's bars and
// viewport): laid out by its owner, not by a layout that must give it room.
inline bool boQua(const QWidget* w, const QWidget* root) {
  for (const QWidget* p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget()) {
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QLineEdit*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
      return true;
    if (auto* a = qobject_cast<const QAbstractScrollArea*>(p); a && (w->parentWidget() == a || a->viewport() == w))
      return true;
  }
  return false;
}

// The page a scroll area scrolls: it may reach out of its viewport.
inline bool trangCuon(const QWidget* w) {
  const QWidget* p = w->parentWidget();
  return p && qobject_cast<const QAbstractScrollArea*>(p->parentWidget()) &&
         static_cast<const QAbstractScrollArea*>(p->parentWidget())->viewport() == p;
}

}  // namespace khong_cat

// The shown widgets under root (root included) that are cut, each named with why.
inline QStringList vpBiCat(QWidget* root) {
  QStringList out;
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* w : std::as_const(all)) {
    if (!w->isVisibleTo(root) && w != root) continue;
    if (w != root && khong_cat::boQua(w, root)) continue;
    const QString n = khong_cat::ten(w);
    // Reaches out of its holder, which clips it.
    if (QWidget* p = w->parentWidget(); p && w != root && !w->isWindow() && !khong_cat::trangCuon(w)) {
      const QRect g = w->geometry();
      if (g.left() < -1 || g.top() < -1 || g.right() > p->width() || g.bottom() > p->height())
        out << QStringLiteral("%1 reaches out of %2 (%3,%4 %5x%6 in %7x%8)")
                   .arg(n, khong_cat::ten(p))
                   .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(p->width()).arg(p->height());
    }
    // Smaller than it needs.
    const QSize min = w->minimumSizeHint();
    int can = min.isValid() ? min.height() : 0;
    if (w->hasHeightForWidth()) can = std::max(can, w->heightForWidth(w->width()));
    if (w->height() + 1 < can) out << QStringLiteral("%1 is %2 high of %3").arg(n).arg(w->height()).arg(can);
    if (min.isValid() && w->width() + 1 < min.width())
      out << QStringLiteral("%1 is %2 wide of %3").arg(n).arg(w->width()).arg(min.width());
    // A scroll area that never scrolls sideways holds its page within its width.
    if (auto* a = qobject_cast<QAbstractScrollArea*>(w); a && a->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
      for (QWidget* trang : a->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (trang->isVisibleTo(a) && trang->width() > a->viewport()->width() + 1)
          out << QStringLiteral("%1 is %2 wide in %3 that does not scroll sideways (%4)")
                     .arg(khong_cat::ten(trang)).arg(trang->width()).arg(n).arg(a->viewport()->width());
    // A text drawn narrower than it is.
    if (auto* t = qobject_cast<Text*>(w); t && !t->hasHeightForWidth() && t->sizeHint().width() > t->width() + 1 &&
                                          t->fontVe() == t->font())
      out << QStringLiteral("%1 is cut: %2 wide of %3").arg(n).arg(t->width()).arg(t->sizeHint().width());
  }
  return out;
}

// The button labels under root whose text, in the font it is drawn in, is wider than the room
// the label has (its contents rect) or whose label reaches out of its button; each named with
// both widths.
inline QStringList vpNutBiCat(QWidget* root) {
  QStringList out;
  for (QWidget* nut : root->findChildren<QWidget*>()) {
    if (!nut->isVisibleTo(root) || QLatin1String(nut->metaObject()->className()) != QLatin1String("NutBam")) continue;
    for (Text* t : nut->findChildren<Text*>()) {
      if (!t->isVisibleTo(nut) || t->hienThi().isEmpty()) continue;
      const int can = QFontMetrics(t->fontVe()).horizontalAdvance(t->hienThi());
      const int co = t->contentsRect().width();
      if (can > co)
        out << QStringLiteral("%1 in %2: text %3 wide in %4").arg(khong_cat::ten(t), khong_cat::ten(nut)).arg(can).arg(co);
      const QRect r(t->mapTo(nut, t->contentsRect().topLeft()), t->contentsRect().size());
      if (!nut->rect().contains(r))
        out << QStringLiteral("%1 reaches out of %2").arg(khong_cat::ten(t), khong_cat::ten(nut));
    }
  }
  return out;
}

// The texts a widget paints (rendered onto a ChuDaVe of its size).
inline QStringList vpChuVe(QWidget* w) {
  ChuDaVe d(w->size());
  w->render(&d);
  return d.chu();
}

// The width a line edit draws its text (or its hint) in, as its own painting works it out.
inline int vpRongChuO(QLineEdit* o) {
  // The protected member reached through a pointer to it, not by casting o to a type it is not.
  struct Mo : QLineEdit {
    static void moi(const QLineEdit* o, QStyleOptionFrame* opt) { (o->*(&Mo::initStyleOption))(opt); }
  };
  o->ensurePolished();
  QStyleOptionFrame opt;
  Mo::moi(o, &opt);
  const QRect r = o->style()->subElementRect(QStyle::SE_LineEditContents, &opt, o);
  const QMargins tm = o->textMargins();
  return r.width() - tm.left() - tm.right() - 2 * 2;  // and the line edit's own 2 px each side
}
// The text fits the line edit whole.
inline bool vpVuaO(QLineEdit* o, const QString& text) { return o->fontMetrics().horizontalAdvance(text) <= vpRongChuO(o); }

// Waits until nothing under root moves any more (its layouts have taken every change in): the
// geometry of each shown widget the same over two passes of the event loop, at most about 2 s.
inline void vpChoYen(QWidget* root) {
  const auto chup = [root] {
    QList<QRect> r;
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->isVisibleTo(root)) r << QRect(w->mapTo(root->window(), QPoint()), w->size());
    r << QRect(root->mapTo(root->window(), QPoint()), root->size());
    return r;
  };
  QList<QRect> truoc = chup();
  for (int i = 0, yen = 0; i < 200 && yen < 2; ++i) {
    if (QLayout* l = root->layout()) l->activate();
    QTest::qWait(10);
    const QList<QRect> nay = chup();
    yen = nay == truoc ? yen + 1 : 0;
    truoc = nay;
  }
}
