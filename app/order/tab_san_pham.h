#pragma once
// The Products tab without widgets: the catalog's categories (favourite groups left out) sorted
// without regard to case, each with its items, the search over all of them, the category badge
// and the count chip. Built once per catalog put in force; a keystroke only walks the prepared
// lists, which are already in the order shown.
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QVector>

#include "order/catalog.h"

namespace tab_san_pham {

// The badge of a category card: the first code point of the trimmed name in upper case, "?"
// for a blank name.
QString chuHuyHieu(const QString& ten);
// Its colour, the same for a name everywhere: a 31-bit hash of the untrimmed name's UTF-16 units
// picks one of eight colours.
QRgb mauHuyHieu(const QString& ten);
// The names sorted by their lower-case form, in code-unit order (stable).
void sapKhongHoa(QStringList& ten);

}  // namespace tab_san_pham

class DanhMucSp {
 public:
  DanhMucSp() = default;
  // From the lists of the catalog whose names are not favourite-group tabs.
  static std::shared_ptr<const DanhMucSp> tao(const Catalog& catalog);

  // The categories of the tab, sorted without regard to case.
  const QStringList& nhom() const { return nhom_; }
  bool coNhom(const QString& ten) const { return viTri_.contains(ten); }
  // A category's items, sorted without regard to case (empty for an unknown name).
  QList<ProdPtr> monCua(const QString& ten) const;
  qsizetype soMonCua(const QString& ten) const;
  qsizetype tongMon() const { return tatCa_.size(); }
  // The items of every category whose name matches the text (trimmed and lower-cased already),
  // sorted without regard to case: a name that contains it in lower case, or, for a text
  // without marks, one that contains it once its marks are folded away (as the search box of
  // the product grid finds them).
  QList<ProdPtr> tim(const QString& tuKhoa) const;

 private:
  QStringList nhom_;
  QHash<QString, int> viTri_;
  QList<QVector<int>> theoNhom_;  // per category, indexes into tatCa_ (ascending)
  QList<ProdPtr> tatCa_;           // every item, sorted without regard to case
  QStringList thuong_;             // their lower-case names
  QStringList goc_;                // and the folded ones
};
