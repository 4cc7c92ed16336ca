/*
 * Builds the index of item names and answers each search text from it. tao numbers the items,
 * stores their lower-case and folded names, and lists each number under the one- and two-character
 * pieces of those names. tim either filters the previous result or has moiUngVien merge the lists
 * of one piece, and khop checks the candidates against the names. Numbers are given out in rising
 * order, which both the packed lists and the merge depend on.
 */
#include "order/tim_mon.h"

#include <limits>

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "base/luong_nen.h"

namespace tim_mon {

QString boDau(const QString& s) {
  // Decomposition splits a marked letter into its base and combining marks, so ở becomes o, a horn
  // and a hook, and the loop keeps only the o.
  const QString d = s.toLower().normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(d.size());
  for (QChar c : d) {
    if (c.category() == QChar::Mark_NonSpacing) continue;
    // The letter đ has no decomposition, so it is mapped by hand; Đ is already đ after toLower.
    if (c == QChar(0x0111)) c = QLatin1Char('d');
    out.append(c);
  }
  return out;
}

}  // namespace tim_mon

namespace {

quint32 manh(QChar a, QChar b) { return (quint32(a.unicode()) << 16) | b.unicode(); }

// Names must come with rising i, since a list stores only gaps. A piece that occurs twice in one
// name is listed once, because them ignores a repeat of the last entry.
void danhMuc(QStringView s, int i, QHash<quint32, ChiMucTim::DsSo>& hai, QHash<char16_t, ChiMucTim::DsSo>& mot) {
  for (qsizetype k = 0; k < s.size(); ++k) {
    mot[s[k].unicode()].them(i);
    if (k + 1 < s.size()) hai[manh(s[k], s[k + 1])].them(i);
  }
}

// Reads the entries of a list in turn.
class DocDs {
 public:
  explicit DocDs(const ChiMucTim::DsSo* d)
      : p_(d ? d->ma.constData() : nullptr), cuoi_(d ? d->ma.constData() + d->ma.size() : nullptr) {}
  // The next entry, or -1 at the end.
  int tiep() {
    if (p_ == cuoi_) return -1;
    quint32 v = 0;
    int dich = 0;
    uchar b;
    do {
      b = uchar(*p_++);
      v |= quint32(b & 0x7F) << dich;
      dich += 7;
    } while (b & 0x80);
    // Both i_ and DsSo::cuoi start at -1, so a first gap of 1 gives entry 0.
    i_ += int(v);
    return i_;
  }

 private:
  const char* p_;
  const char* cuoi_;
  int i_ = -1;
};

template <typename K>
const ChiMucTim::DsSo* dsCua(const QHash<K, ChiMucTim::DsSo>& h, K k) {
  const auto it = h.constFind(k);
  return it == h.cend() ? nullptr : &*it;
}

}  // namespace

void ChiMucTim::DsSo::them(int i) {
  if (i == cuoi) return;
  // Each byte holds 7 bits, lowest first, with the top bit set while more follow. Entry 200 after
  // entry 0 has the gap 200: its low bits, 72, are stored as 0xC8 and the remaining 1 as 0x01;
  // DocDs reads back 72 + (1 << 7).
  quint32 v = quint32(i - cuoi);
  while (v >= 0x80) {
    ma.append(char((v & 0x7F) | 0x80));
    v >>= 7;
  }
  ma.append(char(v));
  cuoi = i;
  ++dem;
}

std::shared_ptr<const ChiMucTim> ChiMucTim::tao(const MonTheoNhom& catalog) {
  auto c = std::make_shared<ChiMucTim>();
  qsizetype soMon = 0, soChu = 0;
  for (const QString& ten : catalog.ten())
    if (const QList<ProdPtr>* ds = catalog.tim(ten)) {
      soMon += ds->size();
      for (const ProdPtr& p : *ds) soChu += p->name.size();
    }
  c->mon_.reserve(soMon);
  c->dau_.reserve(soMon + 1);
  c->dai_.reserve(soMon);
  c->chu_.reserve(soChu);
  for (const QString& ten : catalog.ten()) {
    const QList<ProdPtr>* ds = catalog.tim(ten);
    if (!ds) continue;
    for (const ProdPtr& p : *ds) {
      const int i = int(c->mon_.size());
      c->mon_.append(p);
      const QString thuong = p->name.toLower();
      const QString goc = tim_mon::boDau(p->name);
      c->dau_.append(quint32(c->chu_.size()));
      c->dai_.append(quint32(thuong.size()));
      c->chu_ += thuong;
      danhMuc(goc, i, c->manhGoc_, c->kyTuGoc_);
      if (goc != thuong) {
        c->chu_ += goc;
        danhMuc(thuong, i, c->manhDau_, c->kyTuDau_);
      }
    }
  }
  // The extra start closes the last entry, since goc and khop read dau_[i + 1].
  c->dau_.append(quint32(c->chu_.size()));
  // The lists grew by doubling: their spare room is given back once they are complete.
  c->chu_.squeeze();
  for (auto* hai : {&c->manhGoc_, &c->manhDau_})
    for (DsSo& d : *hai) d.ma.squeeze();
  for (auto* mot : {&c->kyTuGoc_, &c->kyTuDau_})
    for (DsSo& d : *mot) d.ma.squeeze();
  return c;
}

QCoro::Task<std::shared_ptr<const ChiMucTim>> ChiMucTim::taoNen(MonTheoNhom catalog) {
  auto job = QtConcurrent::run(app::luongNen(), [c = std::move(catalog)] { return tao(c); });
  co_return co_await job;
}

QStringView ChiMucTim::goc(int i) const {
  const quint32 dau = dau_[i] + dai_[i];
  return QStringView(chu_).mid(dau, dau_[i + 1] - dau);
}

bool ChiMucTim::khop(int i, const QString& tuKhoa, bool khongDau) const {
  if (thuong(i).contains(tuKhoa)) return true;
  // An empty folded part: the folded name is the lower-case one, already checked.
  return khongDau && dau_[i + 1] - dau_[i] != dai_[i] && goc(i).contains(tuKhoa);
}

template <typename F>
void ChiMucTim::moiUngVien(const QString& tuKhoa, bool khongDau, F&& f) const {
  // A text without marks: every lower-case match is a folded match too, so the folded pieces
  // hold every candidate. A text with marks: the lower-case pieces, which are the folded ones
  // for a name that folds to itself, and the marked names' own.
  const DsSo* a = nullptr;
  const DsSo* b = nullptr;
  if (tuKhoa.size() == 1) {
    a = dsCua(kyTuGoc_, char16_t(tuKhoa[0].unicode()));
    if (!khongDau) b = dsCua(kyTuDau_, char16_t(tuKhoa[0].unicode()));
  } else {
    qsizetype it = std::numeric_limits<qsizetype>::max();
    for (qsizetype k = 0; k + 1 < tuKhoa.size(); ++k) {
      const quint32 m = manh(tuKhoa[k], tuKhoa[k + 1]);
      const DsSo* g = dsCua(manhGoc_, m);
      const DsSo* d = khongDau ? nullptr : dsCua(manhDau_, m);
      // An entry found in both lists counts twice, so n is an upper bound on the candidates of
      // this piece.
      const qsizetype n = (g ? g->dem : 0) + (d ? d->dem : 0);
      // A piece that no name holds rules out every match.
      if (n == 0) return;
      if (n < it) {
        it = n;
        a = g;
        b = d;
      }
    }
  }
  DocDs x(a), y(b);
  int u = x.tiep(), v = y.tiep();
  while (u >= 0 || v >= 0) {
    // Merges two rising lists and gives a shared entry once: 2, 5 and 5, 9 call f with 2, 5, 9.
    if (v < 0 || (u >= 0 && u < v)) {
      f(u);
      u = x.tiep();
    } else if (u < 0 || v < u) {
      f(v);
      v = y.tiep();
    } else {
      f(u);
      u = x.tiep();
      v = y.tiep();
    }
  }
}

QList<ProdPtr> ChiMucTim::tim(const QString& tuKhoa) const {
  QList<ProdPtr> out;
  if (tuKhoa.isEmpty()) return out;
  const bool khongDau = tim_mon::boDau(tuKhoa) == tuKhoa;
  QVector<int> chon;
  // The previous result can be filtered only if it was found under the same mark rule: going from
  // "ph" to "phở" starts again from the index. An empty previous result stays empty for every
  // longer text.
  if (coTruoc_ && !truoc_.isEmpty() && tuKhoa.startsWith(truoc_) && (tim_mon::boDau(truoc_) == truoc_) == khongDau) {
    for (int i : ketQuaTruoc_)
      if (khop(i, tuKhoa, khongDau)) chon.append(i);
  } else {
    moiUngVien(tuKhoa, khongDau, [&](int i) {
      if (khop(i, tuKhoa, khongDau)) chon.append(i);
    });
  }
  out.reserve(chon.size());
  for (int i : chon) out.append(mon_[i]);
  truoc_ = tuKhoa;
  // chon is moved away here, so out has to be filled first.
  ketQuaTruoc_ = std::move(chon);
  coTruoc_ = true;
  return out;
}
