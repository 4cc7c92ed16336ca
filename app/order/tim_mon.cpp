#include "order/tim_mon.h"

#include <limits>

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "base/luong_nen.h"

namespace tim_mon {

QString boDau(const QString& s) {
  const QString d = s.toLower().normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(d.size());
  for (QChar c : d) {
    if (c.category() == QChar::Mark_NonSpacing) continue;
    if (c == QChar(0x0111)) c = QLatin1Char('d');
    out.append(c);
  }
  return out;
}

}  // namespace tim_mon

namespace {

quint32 manh(QChar a, QChar b) { return (quint32(a.unicode()) << 16) | b.unicode(); }

void danhMuc(const QString& s, int i, QHash<quint32, QVector<int>>& hai, QHash<char16_t, QVector<int>>& mot) {
  for (qsizetype k = 0; k < s.size(); ++k) {
    QVector<int>& m = mot[s[k].unicode()];
    if (m.isEmpty() || m.back() != i) m.append(i);
    if (k + 1 < s.size()) {
      QVector<int>& h = hai[manh(s[k], s[k + 1])];
      if (h.isEmpty() || h.back() != i) h.append(i);
    }
  }
}

}  // namespace

std::shared_ptr<const ChiMucTim> ChiMucTim::tao(const MonTheoNhom& catalog) {
  auto c = std::make_shared<ChiMucTim>();
  for (const QString& ten : catalog.ten()) {
    const QList<ProdPtr>* ds = catalog.tim(ten);
    if (!ds) continue;
    for (const ProdPtr& p : *ds) {
      const int i = int(c->mon_.size());
      c->mon_.append(p);
      c->thuong_.append(p->name.toLower());
      c->goc_.append(tim_mon::boDau(p->name));
      danhMuc(c->thuong_.back(), i, c->manhThuong_, c->kyTuThuong_);
      danhMuc(c->goc_.back(), i, c->manhGoc_, c->kyTuGoc_);
    }
  }
  return c;
}

QCoro::Task<std::shared_ptr<const ChiMucTim>> ChiMucTim::taoNen(MonTheoNhom catalog) {
  auto job = QtConcurrent::run(app::luongNen(), [c = std::move(catalog)] { return tao(c); });
  co_return co_await job;
}

bool ChiMucTim::khop(int i, const QString& tuKhoa, bool khongDau) const {
  return thuong_[i].contains(tuKhoa) || (khongDau && goc_[i].contains(tuKhoa));
}

QVector<int> ChiMucTim::ungVien(const QString& tuKhoa, bool khongDau) const {
  // A text without marks: every lower-case match is a folded match too, so the folded pieces
  // hold every candidate.
  const auto& hai = khongDau ? manhGoc_ : manhThuong_;
  const auto& mot = khongDau ? kyTuGoc_ : kyTuThuong_;
  if (tuKhoa.size() == 1) return mot.value(tuKhoa[0].unicode());
  const QVector<int>* it = nullptr;
  for (qsizetype k = 0; k + 1 < tuKhoa.size(); ++k) {
    const auto f = hai.constFind(manh(tuKhoa[k], tuKhoa[k + 1]));
    if (f == hai.cend()) return {};
    if (!it || f->size() < it->size()) it = &*f;
  }
  return it ? *it : QVector<int>();
}

QList<ProdPtr> ChiMucTim::tim(const QString& tuKhoa) const {
  QList<ProdPtr> out;
  if (tuKhoa.isEmpty()) return out;
  const bool khongDau = tim_mon::boDau(tuKhoa) == tuKhoa;
  QVector<int> chon;
  if (coTruoc_ && !truoc_.isEmpty() && tuKhoa.startsWith(truoc_) && (tim_mon::boDau(truoc_) == truoc_) == khongDau) {
    for (int i : ketQuaTruoc_)
      if (khop(i, tuKhoa, khongDau)) chon.append(i);
  } else {
    for (int i : ungVien(tuKhoa, khongDau))
      if (khop(i, tuKhoa, khongDau)) chon.append(i);
  }
  out.reserve(chon.size());
  for (int i : chon) out.append(mon_[i]);
  truoc_ = tuKhoa;
  ketQuaTruoc_ = std::move(chon);
  coTruoc_ = true;
  return out;
}
