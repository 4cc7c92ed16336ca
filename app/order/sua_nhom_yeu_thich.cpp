/*
 * Edits a copy of the favourite groups and filters the product list shown beside them. The
 * constructor prepares folded names once, so that each search only compares strings. The selection
 * is a plain index that callers may set to anything, so it is checked wherever it is used to reach
 * a group. Changes stay in ds_ until the caller reads it.
 */
#include "order/sua_nhom_yeu_thich.h"

#include <algorithm>

#include <QSet>

#include "order/tim_mon.h"

SuaNhomYeuThich::SuaNhomYeuThich(QList<MonChon> dsMon, const NhomYeuThich& nhom) : dsMon_(std::move(dsMon)), ds_(nhom.sao()) {
  QSet<QString> nhomDaCo;
  // thuong_ and goc_ run parallel to dsMon_: entry i of each belongs to product i. The product
  // list must not change or be reordered afterwards without rebuilding both.
  thuong_.reserve(dsMon_.size());
  goc_.reserve(dsMon_.size());
  for (const MonChon& m : dsMon_) {
    thuong_ << m.ten.toLower();
    goc_ << tim_mon::boDau(m.ten);
    if (!nhomDaCo.contains(m.nhom)) {
      nhomDaCo.insert(m.nhom);
      cacNhom_ << m.nhom;
    }
  }
  std::sort(cacNhom_.begin(), cacNhom_.end());
}

QList<MonChon> SuaNhomYeuThich::tuCatalog(const MonTheoNhom& monTheoNhom) {
  QList<MonChon> out;
  for (const QString& nhom : monTheoNhom.ten())
    if (const QList<ProdPtr>* ds = monTheoNhom.tim(nhom))
      for (const ProdPtr& p : *ds) out << MonChon{p->price, p->variationId, nhom, p->name};
  // The stable sort keeps products of equal name in the order of their categories in the catalog.
  std::stable_sort(out.begin(), out.end(), [](const MonChon& a, const MonChon& b) { return a.ten < b.ten; });
  return out;
}

const NhomMon* SuaNhomYeuThich::nhomDangChon() const {
  // The pointer leads into ds_, so it must not be kept across a call that changes the groups.
  return chon_ >= 0 && chon_ < ds_.nhom.size() ? &ds_.nhom[chon_] : nullptr;
}

qint64 SuaNhomYeuThich::soMonNgoaiNhom() const {
  QSet<QString> ghim;
  for (const NhomMon& g : ds_.nhom)
    for (const QString& id : g.mon.ds()) ghim.insert(id);
  qint64 n = 0;
  for (const MonChon& m : dsMon_)
    if (!ghim.contains(m.id)) ++n;
  return n;
}

void SuaNhomYeuThich::datTim(const QString& text) { tim_ = text.trimmed().toLower(); }

QVector<int> SuaNhomYeuThich::monHien() const {
  QVector<int> out;
  // A text without marks also finds the names whose marks fold away to it, as the sales
  // screen's search does.
  const bool khongDau = !tim_.isEmpty() && tim_mon::boDau(tim_) == tim_;
  for (int i = 0; i < dsMon_.size(); ++i) {
    if (loc_ && dsMon_[i].nhom != *loc_) continue;
    // "pho" has no marks and so also finds "Phở", while a search typed with marks matches only
    // names that contain them.
    if (!tim_.isEmpty() && !thuong_[i].contains(tim_) && !(khongDau && goc_[i].contains(tim_))) continue;
    out << i;
  }
  return out;
}

bool SuaNhomYeuThich::them(const QString& ten) {
  const QString t = ten.trimmed();
  if (t.isEmpty()) return false;
  ds_.nhom << NhomMon{t, {}};
  chon_ = int(ds_.nhom.size()) - 1;
  return true;
}

bool SuaNhomYeuThich::doiTen(int i, const QString& ten) {
  const QString t = ten.trimmed();
  if (t.isEmpty() || i < 0 || i >= ds_.nhom.size()) return false;
  ds_.nhom[i].ten = t;
  return true;
}

void SuaNhomYeuThich::xoa(int i) {
  if (i < 0 || i >= ds_.nhom.size()) return;
  ds_.nhom.removeAt(i);
  if (chon_ >= ds_.nhom.size()) chon_ = int(ds_.nhom.size()) - 1;
}

void SuaNhomYeuThich::chuyen(int i, int d) {
  const int j = i + d;
  if (i < 0 || i >= ds_.nhom.size() || j < 0 || j >= ds_.nhom.size()) return;
  ds_.nhom.move(i, j);
  chon_ = j;
}

void SuaNhomYeuThich::dungTuNhomHang() {
  // The hash has no dependable order, so thuTu records the order in which categories are first
  // met. The new groups are appended behind existing ones.
  QStringList thuTu;
  QHash<QString, TapMon> theoNhom;
  for (const MonChon& m : dsMon_) {
    auto it = theoNhom.find(m.nhom);
    if (it == theoNhom.end()) {
      thuTu << m.nhom;
      it = theoNhom.insert(m.nhom, TapMon());
    }
    it->them(m.id);
  }
  if (thuTu.isEmpty()) return;
  for (const QString& nhom : thuTu) ds_.nhom << NhomMon{nhom, theoNhom.value(nhom)};
  chon_ = 0;
}

bool SuaNhomYeuThich::bam(const QString& id) {
  if (chon_ < 0 || chon_ >= ds_.nhom.size()) return false;
  TapMon& mon = ds_.nhom[chon_].mon;
  // A successful removal means the product was ticked; only when nothing was removed is it added.
  if (!mon.xoa(id)) mon.them(id);
  return true;
}
