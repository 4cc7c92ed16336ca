#pragma once
// The favourite-groups editor without widgets: a private copy of the store's groups, the
// selected group, the product search and category filter, and every change the dialog makes
// (add, rename, delete, move, tick, create from the categories). Nothing leaves it until the
// caller takes the copy.
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include "order/catalog.h"
#include "order/nhom_yeu_thich.h"

// One sellable product as the editor lists it.
struct MonChon {
  double gia = 0;
  QString id;    // variation id
  QString nhom;  // category
  QString ten;
};

class SuaNhomYeuThich {
 public:
  // dsMon: every sellable product, sorted by name; nhom: the groups, copied.
  SuaNhomYeuThich(QList<MonChon> dsMon, const NhomYeuThich& nhom);

  // The entries of the catalog's categories, sorted by name in code-unit order.
  static QList<MonChon> tuCatalog(const MonTheoNhom& monTheoNhom);

  const QList<MonChon>& dsMon() const { return dsMon_; }
  // The groups being edited.
  const NhomYeuThich& ds() const { return ds_; }

  // The selected group's index; out of the list means none.
  int chon() const { return chon_; }
  void datChon(int i) { chon_ = i; }
  const NhomMon* nhomDangChon() const;

  // The products in no group (an id pinned twice counts once, an unlisted id not at all).
  qint64 soMonNgoaiNhom() const;
  // The distinct categories of the products, in code-unit order.
  const QStringList& cacNhom() const { return cacNhom_; }

  // The search (kept trimmed and lower-case) and the category filter (none: all).
  void datTim(const QString& text);
  const QString& tim() const { return tim_; }
  void datLoc(std::optional<QString> nhom) { loc_ = std::move(nhom); }
  const std::optional<QString>& loc() const { return loc_; }
  // The shown products: indexes into dsMon, in its order.
  QVector<int> monHien() const;

  // A new group with the trimmed name, selected; a blank name adds nothing. False when nothing
  // changed.
  bool them(const QString& ten);
  // Renames group i to the trimmed name; a blank name changes nothing.
  bool doiTen(int i, const QString& ten);
  // Deletes group i; a selection past the end moves to the last group (-1 when none is left).
  void xoa(int i);
  // Moves group i one place (d = -1 or +1) and selects it; nothing at either end.
  void chuyen(int i, int d);
  // One group per category, named like it, in the order the categories are first met in dsMon,
  // the first selected; nothing without products.
  void dungTuNhomHang();
  // Ticks or unticks a product in the selected group; false without a selected group.
  bool bam(const QString& id);

 private:
  QList<MonChon> dsMon_;
  QStringList thuong_;  // lower-case names of dsMon
  QStringList goc_;     // the same with the marks folded away
  QStringList cacNhom_;
  NhomYeuThich ds_;
  int chon_ = 0;
  QString tim_;
  std::optional<QString> loc_;
};
