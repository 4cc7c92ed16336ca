#pragma once
// The search over the catalog's item names, built once per catalog load: every item of every
// list of the catalog in the catalog's order (an item of a favourite group is listed for the
// group and again for its category), with its lower-case name and the same name with the
// Vietnamese marks folded away, and an index of the two-character pieces of both.
//
// A search text matches a name that contains it in lower case; a text typed without marks
// ("pho") also matches the folded name ("phở"), while a text with marks matches only names with
// those marks. A keystroke looks up the rarest piece of the text and checks only the names that
// hold it; a text that extends the previous one filters the previous result. The names sit in
// one string and the entry lists are packed, so the index takes a few bytes per piece.
#include <memory>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QByteArray>
#include <QString>
#include <QStringView>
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
  // The same, built on a pool thread from the given copy (the items are read-only and shared,
  // so the caller may replace its catalog meanwhile); resumes on the caller's thread.
  static QCoro::Task<std::shared_ptr<const ChiMucTim>> taoNen(MonTheoNhom catalog);

  // The items whose name matches the text (already trimmed and lower-cased), in catalog order.
  QList<ProdPtr> tim(const QString& tuKhoa) const;
  qsizetype size() const { return mon_.size(); }

  // The entries holding one piece, ascending, as the gaps between them in 7-bit groups.
  struct DsSo {
    QByteArray ma;
    int cuoi = -1;  // the last entry added
    int dem = 0;
    void them(int i);
  };

 private:
  // Calls f for each candidate entry of the text, ascending.
  template <typename F>
  void moiUngVien(const QString& tuKhoa, bool khongDau, F&& f) const;
  bool khop(int i, const QString& tuKhoa, bool khongDau) const;
  QStringView thuong(int i) const { return QStringView(chu_).mid(dau_[i], dai_[i]); }
  QStringView goc(int i) const;

  QList<ProdPtr> mon_;
  // Every entry's lower-case name followed by its folded name when that differs, one after the
  // other: entry i spans dau_[i] to dau_[i + 1], its lower-case name the first dai_[i] of it.
  QString chu_;
  QVector<quint32> dau_;
  QVector<quint32> dai_;
  // The pieces of the folded names of every entry, and those of the lower-case names of the
  // entries whose folded name differs (the others' lower-case pieces are their folded ones).
  QHash<quint32, DsSo> manhGoc_;
  QHash<quint32, DsSo> manhDau_;
  QHash<char16_t, DsSo> kyTuGoc_;  // for one-character searches
  QHash<char16_t, DsSo> kyTuDau_;
  // The last search and its entries, for a text that extends it.
  mutable QString truoc_;
  mutable QVector<int> ketQuaTruoc_;
  mutable bool coTruoc_ = false;
};
