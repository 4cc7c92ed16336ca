#include "order/catalog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QFileInfo>
#include <QSet>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "base/ghi_dia.h"
#include "base/luong_nen.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "sync/anh_mon.h"

namespace {

const QString kOther = QStringLiteral("Other");
const QString kSp = QStringLiteral("SP");
const QString kSao = QStringLiteral("\u2605 ");

bool theoTen(const ProdPtr& a, const ProdPtr& b) { return a->name < b->name; }

quint32 bamId(const QString& id) { return quint32(qHash(id, 0)); }

// Sorts a list by name in code-unit order (QString's <), equal names keeping their order. The
// names are copied side by side first: the comparisons then read memory at hand instead of two
// items' places on the heap each, which a large catalog no longer holds in the cache.
void sapTheoTen(QList<ProdPtr>& l) {
  const qsizetype n = l.size();
  if (n < 2) return;
  qsizetype tong = 0;
  for (const ProdPtr& p : l) tong += p->name.size();
  std::vector<QChar> chu(static_cast<size_t>(std::max<qsizetype>(tong, 1)));
  struct Khoa {
    QStringView ten;
    qsizetype i;
  };
  std::vector<Khoa> khoa(static_cast<size_t>(n));
  qsizetype o = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QString& t = l[i]->name;
    if (!t.isEmpty()) std::memcpy(chu.data() + o, t.constData(), size_t(t.size()) * sizeof(QChar));
    khoa[size_t(i)] = {QStringView(chu.data() + o, t.size()), i};
    o += t.size();
  }
  std::sort(khoa.begin(), khoa.end(), [](const Khoa& a, const Khoa& b) {
    const int c = a.ten.compare(b.ten, Qt::CaseSensitive);
    return c != 0 ? c < 0 : a.i < b.i;
  });
  QList<ProdPtr> sap;
  sap.reserve(n);
  for (const Khoa& k : khoa) sap.append(std::move(l[k.i]));
  l = std::move(sap);
}

QString tuUtf8(std::string_view b) { return QString::fromUtf8(b.data(), qsizetype(b.size())); }

// Appends the barcode's index key to chu: trimmed of white space, lower case. Plain ASCII (the
// usual barcode) is done in one pass; anything else through QString.
void maVachVao(std::string_view b, std::vector<char16_t>& chu) {
  for (const char c : b)
    if (static_cast<unsigned char>(c) >= 0x80) {
      const QString t = tuUtf8(b).trimmed().toLower();
      chu.insert(chu.end(), t.utf16(), t.utf16() + t.size());
      return;
    }
  const auto trang = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t dau = 0, cuoi = b.size();
  while (dau < cuoi && trang(b[dau])) ++dau;
  while (cuoi > dau && trang(b[cuoi - 1])) --cuoi;
  for (size_t i = dau; i < cuoi; ++i) {
    const char c = b[i];
    chu.push_back(char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
  }
}

// The key's hash: FNV-1a over the code units from a per-process seed, then mixed.
quint32 bamMa(std::u16string_view k, size_t seed) {
  quint64 h = 0xcbf29ce484222325ull ^ quint64(seed);
  for (const char16_t c : k) h = (h ^ c) * 0x100000001b3ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return quint32(h);
}

// Walks the lists of names in order and takes each item once.
template <typename F>
void moiMonMotLan(const MonTheoNhom& ds, const QStringList& ten, QSet<QString>& daLay, F&& lay) {
  for (const QString& t : ten) {
    const QList<ProdPtr>* l = ds.tim(t);
    if (!l) continue;
    for (const ProdPtr& p : *l)
      if (!daLay.contains(p->variationId)) {
        daLay.insert(p->variationId);
        lay(p);
      }
  }
}

}  // namespace

QList<ProdPtr>& MonTheoNhom::nhom(const QString& ten) {
  const auto it = viTri_.constFind(ten);
  if (it != viTri_.constEnd()) return ds_[*it];
  viTri_.insert(ten, ds_.size());
  ten_ << ten;
  ds_.append(QList<ProdPtr>());
  return ds_.last();
}

const QList<ProdPtr>* MonTheoNhom::tim(const QString& ten) const {
  const auto it = viTri_.constFind(ten);
  return it == viTri_.constEnd() ? nullptr : &ds_[*it];
}

ChiMucMaVach::Data& ChiMucMaVach::sua() {
  if (!d_) {
    d_ = std::make_shared<Data>();
    d_->seed = QHashSeed::globalSeed();
  }
  return *d_;
}

void ChiMucMaVach::reserve(qsizetype n) {
  sua().muc.reserve(size_t(n));
}

void ChiMucMaVach::themCuoi(size_t dau, qsizetype hang) {
  Data& d = sua();
  const size_t dai = d.chu.size() - dau;
  // Offsets are 32 bits: a key past 4 G code units (no catalog that fits in memory) is left out.
  if (dai == 0 || d.chu.size() > 0xffffffffu || quint64(hang) > 0xffffffffu) {
    d.chu.resize(dau);
    return;
  }
  d.muc.push_back({bamMa({d.chu.data() + dau, dai}, d.seed), quint32(dau), quint32(dai), quint32(hang)});
}

void ChiMucMaVach::them(QStringView ma, qsizetype hang) {
  Data& d = sua();
  const size_t dau = d.chu.size();
  d.chu.insert(d.chu.end(), ma.utf16(), ma.utf16() + ma.size());
  themCuoi(dau, hang);
}

void ChiMucMaVach::xong(QList<ProdPtr> mon) {
  Data& d = sua();
  d.mon = std::move(mon);
  std::vector<Muc>& a = d.muc;
  const size_t n = a.size();
  // Stable radix sort by hash, 11 + 11 + 10 bits: equal hashes keep their read order.
  if (n > 1) {
    std::vector<Muc> b(n);
    for (const int dich : {0, 11, 22}) {
      const quint32 mask = dich == 22 ? 0x3ffu : 0x7ffu;
      std::array<size_t, 2048> dem{};
      for (const Muc& m : a) ++dem[(m.bam >> dich) & mask];
      if (dem[(a[0].bam >> dich) & mask] == n) continue;  // one bucket: this pass moves nothing
      size_t o = 0;
      for (size_t& c : dem) o += std::exchange(c, o);
      for (const Muc& m : a) b[dem[(m.bam >> dich) & mask]++] = m;
      a.swap(b);
    }
  }
  // Within a run of one hash: by key (stable, so equal keys stay in read order), the last of
  // each key kept.
  size_t ra = 0;
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && a[j].bam == a[i].bam) ++j;
    if (j - i > 1)
      std::stable_sort(a.begin() + qsizetype(i), a.begin() + qsizetype(j),
                       [this](const Muc& x, const Muc& y) { return khoa(x) < khoa(y); });
    for (size_t k = i; k < j; ++k)
      if (k + 1 == j || khoa(a[k]) != khoa(a[k + 1])) a[ra++] = a[k];
    i = j;
  }
  a.resize(ra);
  a.shrink_to_fit();
  d.chu.shrink_to_fit();
  d.xong = true;
}

ProdPtr ChiMucMaVach::value(QStringView ma) const {
  if (!d_ || !d_->xong || d_->muc.empty()) return nullptr;
  const std::u16string_view k(ma.utf16(), size_t(ma.size()));
  const quint32 bam = bamMa(k, d_->seed);
  const auto [dau, cuoi] = std::equal_range(d_->muc.begin(), d_->muc.end(), Muc{bam, 0, 0, 0},
                                            [](const Muc& x, const Muc& y) { return x.bam < y.bam; });
  const auto it = std::lower_bound(dau, cuoi, k, [this](const Muc& m, std::u16string_view v) { return khoa(m) < v; });
  if (it == cuoi || khoa(*it) != k || it->hang >= quint64(d_->mon.size())) return nullptr;
  return d_->mon[it->hang];
}

QStringList ChiMucMaVach::keys() const {
  QStringList out;
  if (!d_ || !d_->xong) return out;
  out.reserve(qsizetype(d_->muc.size()));
  for (const Muc& m : d_->muc) out << QString(reinterpret_cast<const QChar*>(d_->chu.data() + m.dau), qsizetype(m.dai));
  return out;
}

void Catalog::themDong(const ProdPtr& p) {
  theoDong_.append(p);
  bamDong_.append(bamId(p->variationId));
}

// The items are made in blocks of up to kKhoi, one allocation each, every item sharing its
// block's ownership: the build allocates once per block instead of once per row, and the items
// of a block lie side by side. An item kept elsewhere keeps its block.
struct Catalog::KhoMon {
  static constexpr qsizetype kKhoi = 896;
  std::shared_ptr<Prod[]> khoi;
  qsizetype dung = 0, co = 0;
  qsizetype tiepTheo = kKhoi;  // the size of the next block
  explicit KhoMon(qsizetype uocTinh) : tiepTheo(std::clamp<qsizetype>(uocTinh, 1, kKhoi)) {}
  std::pair<Prod*, ProdPtr> moi() {
    if (dung == co) {
      co = tiepTheo;
      tiepTheo = kKhoi;
      khoi = std::make_shared<Prod[]>(size_t(co));
      dung = 0;
    }
    Prod* p = &khoi[dung++];
    return {p, ProdPtr(khoi, p)};
  }
};

void Catalog::them(DongMonBan&& dong, KhoMon& kho) {
  auto [item, shared] = kho.moi();
  item->productId = std::move(dong.productId);
  item->variationId = std::move(dong.variationId);
  item->name = dong.name ? std::move(*dong.name) : kSp;
  item->category = dong.category ? std::move(*dong.category) : kOther;
  item->price = dong.price;
  item->image = std::move(dong.image);
  if (dong.barcode) theoMaVach.them(std::move(*dong.barcode).trimmed().toLower(), theoDong_.size());
  QList<ProdPtr>& l = monTheoNhom.nhom(shared->category);
  themDong(shared);
  l.append(std::move(shared));
}

struct Catalog::NhomTho {
  std::map<std::string, std::pair<QString, qsizetype>, std::less<>> theoByte;
  qsizetype khac = -1;  // the list of "Other"
  // A field of the row before: the variations of one product come one after another and share
  // its id, name and picture name, so one string serves them all.
  struct Truoc {
    std::string byte;
    QString chu;
    bool co = false;
    const QString& cua(std::string_view b) {
      if (!co || byte != b) {
        byte.assign(b);
        chu = tuUtf8(b);
        co = true;
      }
      return chu;
    }
  };
  Truoc sanPham, ten, anh;
  KhoMon kho{KhoMon::kKhoi};
};

void Catalog::themTho(const DongMonBanTho& dong, NhomTho& nhom) {
  auto [item, shared] = nhom.kho.moi();
  item->productId = nhom.sanPham.cua(dong.productId);
  item->variationId = tuUtf8(dong.variationId);
  item->name = dong.name ? nhom.ten.cua(*dong.name) : kSp;
  // A store has a few dozen categories over thousands of rows: one string and one list lookup
  // for each.
  qsizetype viTri;
  if (dong.category) {
    auto it = nhom.theoByte.find(*dong.category);
    if (it == nhom.theoByte.end()) {
      QString ten = tuUtf8(*dong.category);
      monTheoNhom.nhom(ten);
      const qsizetype i = monTheoNhom.viTri_.value(ten);
      it = nhom.theoByte.emplace(std::string(*dong.category), std::pair{std::move(ten), i}).first;
    }
    item->category = it->second.first;
    viTri = it->second.second;
  } else {
    if (nhom.khac < 0) {
      monTheoNhom.nhom(kOther);
      nhom.khac = monTheoNhom.viTri_.value(kOther);
    }
    item->category = kOther;
    viTri = nhom.khac;
  }
  item->price = dong.price;
  if (dong.image) item->image = nhom.anh.cua(*dong.image);
  if (dong.barcode && !dong.barcode->empty()) {
    ChiMucMaVach::Data& d = theoMaVach.sua();
    const size_t dau = d.chu.size();
    maVachVao(*dong.barcode, d.chu);
    theoMaVach.themCuoi(dau, theoDong_.size());
  }
  themDong(shared);
  monTheoNhom.ds_[viTri].append(std::move(shared));
}

void Catalog::xong() {
  theoMaVach.xong(theoDong_);
  for (QList<ProdPtr>& l : monTheoNhom.ds_) sapTheoTen(l);
  dsNhomHang = monTheoNhom.ten();
  std::sort(dsNhomHang.begin(), dsNhomHang.end());
  catalog = monTheoNhom;
  dsNhom = dsNhomHang;
}

Catalog Catalog::tuBang(QList<Variation> bienThe, QList<Product> sanPham) {
  QHash<QString, const Product*> theoId;
  theoId.reserve(sanPham.size());
  for (const Product& p : sanPham) theoId.insert(p.productId, &p);

  Catalog c;
  KhoMon kho(bienThe.size());
  c.theoMaVach.reserve(bienThe.size());
  c.theoDong_.reserve(bienThe.size());
  c.bamDong_.reserve(bienThe.size());
  for (Variation& v : bienThe) {
    if (v.deletedAt) continue;
    const Product* p = theoId.value(v.productId, nullptr);
    c.them({std::move(v.productId), std::move(v.variationId), p && p->name ? p->name : std::move(v.name),
            p ? p->categoryName : std::nullopt, v.sellPrice, p ? p->image : std::nullopt, std::move(v.barcode)},
           kho);
  }
  c.xong();
  return c;
}

QCoro::Task<std::optional<Catalog>> Catalog::nap(std::shared_ptr<AppDb> db, AnhMon* anhMon,
                                                 std::optional<qint64> businessId,
                                                 std::optional<qint64> franchiseId) {
  try {
    if (anhMon && businessId && franchiseId) {
      // A picture folder that cannot be made (a full disk, a folder that cannot be written)
      // leaves the tiles without pictures: the menu still loads, the refusal is told by the
      // picture store, and the next picture download tries the folder again.
      try {
        auto mo = anhMon->mo(*businessId, *franchiseId);
        co_await mo;
      } catch (const LoiGhiDia& e) {
        NhatKy::w("catalog", QStringLiteral("menu loaded without pictures: ") + QString::fromUtf8(e.what()));
      }
    }
    // The items are made on the database worker as the rows come; the sort runs on a pool
    // thread, leaving the worker to the next statement.
    auto c = std::make_shared<Catalog>();
    auto nhom = std::make_shared<NhomTho>();
    std::function<void(qsizetype)> batDau = [c, nhom](qsizetype n) {
      nhom->kho = KhoMon(n);
      c->theoMaVach.reserve(std::min<qsizetype>(n, 1 << 20));
      c->theoDong_.reserve(std::min<qsizetype>(n, 1 << 20));
      c->bamDong_.reserve(std::min<qsizetype>(n, 1 << 20));
    };
    std::function<void(const DongMonBanTho&)> moiDong = [c, nhom](const DongMonBanTho& dong) {
      c->themTho(dong, *nhom);
    };
    auto doc = db->docMonBan(std::move(batDau), std::move(moiDong));
    co_await doc;
    auto sap = QtConcurrent::run(app::luongNen(), [c] { c->xong(); });
    co_await sap;
    co_return std::move(*c);
  } catch (const std::exception& e) {
    NhatKy::w("catalog", QStringLiteral("catalog load stopped: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    NhatKy::w("catalog", QStringLiteral("catalog load stopped"));
  }
  co_return std::nullopt;
}

void Catalog::apDungYeuThich(const NhomYeuThich& nhomYeuThich) {
  dsNhomYeuThich.clear();
  catalog = monTheoNhom;
  dsNhom = dsNhomHang;

  // The pinned items with their place in the category walk (so that items of equal names keep
  // that order), found in one walk over the items.
  QHash<QString, std::pair<qsizetype, ProdPtr>> theoBienThe;
  for (const NhomMon& g : nhomYeuThich.nhom)
    for (const QString& id : g.mon.ds()) theoBienThe.insert(id, {-1, nullptr});
  if (!theoBienThe.isEmpty()) {
    qsizetype tong = 0;
    QList<qsizetype> dauNhom;  // where each category's list begins in the walk
    dauNhom.reserve(monTheoNhom.ds_.size());
    for (const QList<ProdPtr>& l : monTheoNhom.ds_) {
      dauNhom << tong;
      tong += l.size();
    }
    // The walk over the items in memory order; a pinned item's place in the category walk is
    // its category's start and its place in that list (sorted by name), the last place kept for
    // an id met twice, as the category walk would. Lists that no longer hold the items read
    // are walked as they stand.
    const auto noiDi = [&](const ProdPtr& p) -> qsizetype {
      const qsizetype c = monTheoNhom.viTri_.value(p->category, -1);
      if (c < 0 || c >= monTheoNhom.ds_.size()) return -1;
      const QList<ProdPtr>& l = monTheoNhom.ds_[c];
      const auto [dau, cuoi] = std::equal_range(l.begin(), l.end(), p, theoTen);
      const auto o = std::find(dau, cuoi, p);
      return o == cuoi ? -1 : dauNhom[c] + (o - l.begin());
    };
    // The pinned ids' hashes as bits: an item whose hash has no bit set is no pinned one.
    constexpr quint32 kBit = 1u << 16;
    std::vector<quint64> coBam(kBit / 64, 0);
    for (auto it = theoBienThe.cbegin(); it != theoBienThe.cend(); ++it) {
      const quint32 b = bamId(it.key()) % kBit;
      coBam[b / 64] |= quint64(1) << (b % 64);
    }
    bool theoDong = theoDong_.size() == tong && bamDong_.size() == theoDong_.size();
    for (qsizetype k = 0; theoDong && k < theoDong_.size(); ++k) {
      const quint32 b = bamDong_[k] % kBit;
      if (!(coBam[b / 64] >> (b % 64) & 1)) continue;
      const ProdPtr& p = theoDong_[k];
      const auto it = theoBienThe.find(p->variationId);
      if (it == theoBienThe.end()) continue;
      const qsizetype i = noiDi(p);
      if (i < 0) {
        theoDong = false;
        for (auto& v : theoBienThe) v = {-1, nullptr};
      } else if (i > it->first) {
        *it = {i, p};
      }
    }
    if (!theoDong) {
      qsizetype i = 0;
      for (const QList<ProdPtr>& l : monTheoNhom.ds_)
        for (const ProdPtr& p : l) {
          const auto it = theoBienThe.find(p->variationId);
          if (it != theoBienThe.end()) *it = {i, p};
          ++i;
        }
    }
  }
  MonTheoNhom tab;
  for (const NhomMon& g : nhomYeuThich.nhom) {
    if (g.mon.isEmpty()) continue;
    QList<std::pair<qsizetype, ProdPtr>> lay;
    for (const QString& id : g.mon.ds()) {
      const auto it = theoBienThe.constFind(id);
      if (it != theoBienThe.constEnd() && it->second) lay << *it;
    }
    if (lay.isEmpty()) continue;
    std::sort(lay.begin(), lay.end(), [](const auto& a, const auto& b) {
      if (a.second->name != b.second->name) return a.second->name < b.second->name;
      return a.first < b.first;
    });
    QString ten = g.ten;
    while (monTheoNhom.contains(ten) || tab.contains(ten)) ten = kSao + ten;
    QList<ProdPtr>& l = tab.nhom(ten);
    l.reserve(lay.size());
    for (const auto& [i, p] : lay) l << p;
    dsNhomYeuThich << ten;
  }
  if (tab.isEmpty()) return;
  for (qsizetype i = 0; i < monTheoNhom.size(); ++i) tab.nhom(monTheoNhom.ten_[i]) = monTheoNhom.ds_[i];
  catalog = std::move(tab);
  dsNhom = dsNhomYeuThich;
}

bool Catalog::coMonDeBan() const {
  return std::any_of(catalog.ds_.begin(), catalog.ds_.end(), [](const QList<ProdPtr>& l) { return !l.isEmpty(); });
}

QList<ProdPtr> Catalog::dsMonTatCa() const {
  QList<ProdPtr> out;
  QSet<QString> daLay;
  const QSet<QString> tab(dsNhom.begin(), dsNhom.end());
  QStringList conLai;
  for (const QString& t : dsNhomHang)
    if (!tab.contains(t)) conLai << t;
  moiMonMotLan(catalog, dsNhom, daLay, [&](const ProdPtr& p) { out << p; });
  moiMonMotLan(catalog, conLai, daLay, [&](const ProdPtr& p) { out << p; });
  return out;
}

QCoro::Task<QList<MonDichVu>> Catalog::monChoPhong(const AnhMon* anhMon) const {
  QList<MonDichVu> ds;
  QList<std::optional<QString>> tep;
  QSet<QString> daLay;
  const QSet<QString> tab(dsNhom.begin(), dsNhom.end());
  QStringList conLai;
  for (const QString& t : catalog.ten())
    if (!tab.contains(t)) conLai << t;
  const auto lay = [&](const ProdPtr& p) {
    const auto so = [](const QString& t) -> std::optional<qint64> {
      bool ok = false;
      const qint64 n = t.toLongLong(&ok, 10);
      return ok ? std::optional<qint64>(n) : std::nullopt;
    };
    ds << MonDichVu{so(p->productId), so(p->variationId), p->name, p->category, p->price, std::nullopt};
    tep << (anhMon && p->image ? anhMon->tep(*p->image) : std::nullopt);
  };
  moiMonMotLan(catalog, dsNhom, daLay, lay);
  moiMonMotLan(catalog, conLai, daLay, lay);
  // Only the copies travel on: the catalog may be replaced while the files are checked.
  return [](QList<MonDichVu> ds, QList<std::optional<QString>> tep) -> QCoro::Task<QList<MonDichVu>> {
    auto kiem = QtConcurrent::run(app::luongNen(), [ds = std::move(ds), tep = std::move(tep)]() mutable {
      for (qsizetype i = 0; i < ds.size(); ++i)
        if (tep[i] && QFileInfo::exists(*tep[i])) ds[i].picture = tep[i];
      return ds;
    });
    co_return co_await kiem;
  }(std::move(ds), std::move(tep));
}
