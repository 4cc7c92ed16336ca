#pragma once
// The search over the catalog's item names, built once per catalog load: every item of every
// list of the catalog in the catalog's order (an item of a favourite group is listed for the
// group and again for its category), with its lower-case name and the same name with the
// Vietnamese marks folded away, and an index of the two-character pieces of both.
//
// A search text matches a name that contains it in lower case; a text typed without marks
// ("pho") also matches the folded name ("phở"), while a text with marks matches only names with
// those marks. A keystroke looks up the rarest piece of the text and checks only the names that
// hold it; a text that extends the previous one filters the previous result.
#include <memory>

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include "order/catalog.h"

namespace tim_mon {
// Lower case with the marks dropped and đ as d: "Phở Đặc Biệt" gives "pho dac biet".
QString boDau(const QString& s);
}  // namespace tim_mon

class ChiMucTim {
 public:
  ChiMucTim() = default;
  // The index of the lists of catalog, in their order.
  static std::shared_ptr<const ChiMucTim> tao(const MonTheoNhom& catalog);

  // The items whose name matches the text (already trimmed and lower-cased), in catalog order.
  QList<ProdPtr> tim(const QString& tuKhoa) const;
  qsizetype size() const { return mon_.size(); }

 private:
  QVector<int> ungVien(const QString& tuKhoa, bool khongDau) const;
  bool khop(int i, const QString& tuKhoa, bool khongDau) const;

  QList<ProdPtr> mon_;
  QStringList thuong_;  // lower-case names
  QStringList goc_;     // folded names
  QHash<quint32, QVector<int>> manhThuong_;  // piece -> entries, ascending
  QHash<quint32, QVector<int>> manhGoc_;
  QHash<char16_t, QVector<int>> kyTuThuong_;  // for one-character searches
  QHash<char16_t, QVector<int>> kyTuGoc_;
  // The last search and its entries, for a text that extends it.
  mutable QString truoc_;
  mutable QVector<int> ketQuaTruoc_;
  mutable bool coTruoc_ = false;
};
