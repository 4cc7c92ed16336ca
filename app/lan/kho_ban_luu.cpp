#include "lan/kho_ban.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QFileInfo>

#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "i18n/ngon_ngu.h"
#include "lan/tron_ban.h"

// What the table store keeps on disk: the whole store as the file's text, the journal line of
// what changed, saving and loading, and the write ids and signatures the file keeps.

namespace {

using doc_json::s;
using kho_ban::chuJson;
using kho_ban::jsonBytes;
using kho_ban::soCat;

// The closed-table records ("biaMo") and invoice counters ("boDem") of a file or journal line,
// laid over what is there.
void napBiaMoBoDem(const Json& j, Json& biaMo, QMap<QString, qint64>& boDem) {
  if (const Json* bm = doc_json::truong(j, "biaMo"); bm && bm->is_object())
    for (auto it = bm->begin(); it != bm->end(); ++it)
      if (it->is_object()) biaMo[it.key()] = *it;
  if (const Json* dem = doc_json::truong(j, "boDem"); dem && dem->is_object())
    for (auto it = dem->begin(); it != dem->end(); ++it)
      if (it->is_number()) boDem.insert(QString::fromStdString(it.key()), tron_ban::soLuong(&*it));
}

// The highest counter of each prefix in every readable part of a file and its journal.
void lonNhat(QMap<QString, qint64>& out, const QMap<QString, qint64>& them) {
  for (auto it = them.cbegin(); it != them.cend(); ++it)
    if (it.value() > out.value(it.key(), 0)) out.insert(it.key(), it.value());
}
QMap<QString, qint64> boDemDocDuoc(const std::optional<Json>& file, const QByteArray& nhatKy) {
  QMap<QString, qint64> out;
  Json biaMo = Json::object();
  if (file) {
    QMap<QString, qint64> m;
    try {
      napBiaMoBoDem(*file, biaMo, m);
    } catch (const LoiDinhDang&) {
    }
    lonNhat(out, m);
  }
  qsizetype at = 0;
  while (at < nhatKy.size()) {
    qsizetype end = nhatKy.indexOf('\n', at);
    if (end < 0) end = nhatKy.size();
    const QByteArrayView line = QByteArrayView(nhatKy).sliced(at, end - at);
    at = end + 1;
    if (!line.contains(QByteArrayView("\"boDem\""))) continue;
    const std::optional<Json> j = doc_json::phanTich(line);
    if (!j || !j->is_object()) continue;
    QMap<QString, qint64> m;
    Json b = Json::object();
    try {
      napBiaMoBoDem(*j, b, m);
    } catch (const LoiDinhDang&) {
      continue;
    }
    lonNhat(out, m);
  }
  return out;
}

}  // namespace

QCoro::Task<QMap<QString, qint64>> KhoBan::boDemTrongTep(QString path, QString chuTep) {
  auto tep = std::make_shared<LuuKhoTep>(std::move(path));
  const LuuKhoTep::Doc d = co_await tep->doc();
  if (!d.coTep) co_return QMap<QString, qint64>{};
  if (!chuTep.isEmpty() && d.json)
    if (const std::optional<QString> chu = doc_json::chuoi(*d.json, "chu"); chu && *chu != chuTep)
      co_return QMap<QString, qint64>{};
  co_return boDemDocDuoc(d.json, d.nhatKy);
}

void KhoBan::nangDem(const QString& prefix, qint64 n) {
  if (boDem_.value(prefix, 0) >= n) return;
  boDem_.insert(prefix, n);
  boDemDoi_.insert(prefix);
}

// ---- the file's text and the journal line ----

QByteArray KhoBan::taiLieu(std::optional<qint64> luuLuc) {
  Json dem = Json::object();
  for (auto it = boDem_.begin(); it != boDem_.end(); ++it) dem[s(it.key())] = it.value();
  const QByteArray boDem = QByteArray::fromStdString(dem.dump());
  qsizetype size = 256 + maKho_.size() + chuTep_.size() + vanBanBiaMo().first.size() + boDem.size();
  for (qint64 so : thuTu_) size += ban_.find(so)->vanBan.size() + 1;
  nhatKyId_ = kho_ban::ngauNhien();
  QByteArray out;
  out.reserve(size);
  out += "{\"maKho\":";
  out += chuJson(maKho_);
  out += ",\"phienBanKho\":";
  out += QByteArray::number(phienBanKho_);
  out += ",\"luuLuc\":";
  out += QByteArray::number(luuLuc.value_or(bayGio()));
  out += ",\"nhatKy\":";
  out += chuJson(nhatKyId_);
  if (!chuTep_.isEmpty()) {
    out += ",\"chu\":";
    out += chuJson(chuTep_);
  }
  out += ",\"ban\":[";
  bool first = true;
  for (qint64 so : thuTu_) {
    if (!first) out += ',';
    first = false;
    out += ban_.find(so)->vanBan;
  }
  out += "],\"biaMo\":";
  out += vanBanBiaMo().first;
  out += ",\"boDem\":";
  out += boDem;
  out += vanBanGhiNho();
  out += '}';
  xoaDoi();
  canGhiDay_ = false;
  nhatKyBytes_ = 0;
  dayBytes_ = out.size();
  return out;
}

void KhoBan::xoaDoi() {
  banDoi_.clear();
  banBo_.clear();
  biaMoMoi_.clear();
  boDemDoi_.clear();
  ghiNhoMoi_.clear();
  chuKyMoiDs_.clear();
}

// One journal line: what changed since the last save was asked for, each as it is now.
QByteArray KhoBan::dongNhatKy() {
  QByteArray out = "{\"v\":" + QByteArray::number(phienBanKho_) + ",\"luc\":" + QByteArray::number(bayGio());
  if (!banBo_.isEmpty()) {
    QList<qint64> bo(banBo_.begin(), banBo_.end());
    std::sort(bo.begin(), bo.end());
    out += ",\"bo\":[";
    for (qsizetype i = 0; i < bo.size(); ++i) out += (i ? "," : "") + QByteArray::number(bo[i]);
    out += ']';
  }
  if (!banDoi_.isEmpty()) {
    // In the order of opening, so that a reload lists them as this store does.
    out += ",\"ban\":[";
    bool first = true;
    for (qint64 so : thuTu_) {
      if (!banDoi_.contains(so)) continue;
      if (!first) out += ',';
      first = false;
      out += ban_.find(so)->vanBan;
    }
    out += ']';
  }
  if (!biaMoMoi_.isEmpty()) {
    Json bm = Json::object();
    for (const QString& key : biaMoMoi_)
      if (const Json* t = doc_json::truong(biaMo_, s(key))) bm[s(key)] = *t;
    out += ",\"biaMo\":" + jsonBytes(bm);
  }
  if (!boDemDoi_.isEmpty()) {
    Json dem = Json::object();
    for (const QString& key : boDemDoi_) dem[s(key)] = boDem_.value(key);
    out += ",\"boDem\":" + jsonBytes(dem);
  }
  if (!chuKyMoiDs_.isEmpty()) {
    out += ",\"daThay\":{";
    bool first = true;
    for (const QByteArray& key : chuKyMoiDs_) {
      const auto it = chuKy_.constFind(key);
      if (it == chuKy_.constEnd() || !it->giu) continue;
      if (!first) out += ',';
      first = false;
      out += '"' + key + "\":" + QByteArray::number(it->luc);
    }
    out += '}';
  }
  if (!ghiNhoMoi_.isEmpty()) {
    out += ",\"ghiNho\":[";
    bool first = true;
    for (const QByteArray& key : ghiNhoMoi_) {
      const QByteArray e = ghiNhoVanBan(key);
      if (e.isEmpty()) continue;
      if (!first) out += ',';
      first = false;
      out += e;
    }
    out += ']';
  }
  out += "}\n";
  xoaDoi();
  return out;
}

// ---- saving and loading ----

QCoro::Task<> KhoBan::luu() {
  // Put together now, so the disk receives the store as it is when the save is asked for.
  const qint64 luot = ++soLuu_;
  std::shared_ptr<LuuKhoTep> tep = tep_;
  if (std::exchange(*hongNen_, false)) canGhiDay_ = true;
  try {
    if (canGhiDay_) {
      const QByteArray text = taiLieu();
      co_await tep->ghi(text, "{\"nhatKy\":" + chuJson(nhatKyId_) + "}\n");
    } else {
      const QByteArray line = dongNhatKy();
      nhatKyBytes_ += line.size();
      co_await tep->noi(line);
    }
  } catch (...) {
    canGhiDay_ = true;  // what the disk holds is uncertain: the whole store goes next
    truocDia_ = true;
    throw;
  }
  luuXong_ = std::max(luuXong_, luot);
  truocDia_ = false;
  const qint64 gioiHan = gioiHanNhatKy_ > 0 ? gioiHanNhatKy_ : std::max(kNhatKyToiThieu, 4 * dayBytes_);
  if (!canGhiDay_ && nhatKyBytes_ >= gioiHan) {
    // The whole store after the answer, not before it: the text is taken now, the write goes on
    // alone. Should it fail, the journal takes nothing more and the next save writes it all.
    const QByteArray text = taiLieu();
    app::chayNen([](std::shared_ptr<LuuKhoTep> t, QByteArray text, QByteArray dau, std::shared_ptr<bool> hong) -> QCoro::Task<> {
      try {
        co_await t->ghi(std::move(text), std::move(dau));
      } catch (const std::exception& e) {
        *hong = true;
        NhatKy::w(QStringLiteral("lan"), QStringLiteral("table file not rewritten: ") + QString::fromUtf8(e.what()));
      }
    }(tep, text, "{\"nhatKy\":" + chuJson(nhatKyId_) + "}\n", hongNen_));
  }
}

QCoro::Task<> KhoBan::choTrenDia(qint64 luot) {
  if (luot <= luuXong_) co_return;
  if (luot <= soLuu_) {
    // On its way: done when everything handed over so far is.
    std::shared_ptr<LuuKhoTep> tep = tep_;
    try {
      co_await tep->noi({});
    } catch (const std::exception&) {
      // That save failed: the store is saved again below.
    }
    if (luot <= luuXong_) co_return;
  }
  co_await luu();
}

// What a table file gives, with the journal lines that follow it.
struct KhoBan::DocKho {
  QString loi;
  QString maKho;
  qint64 phienBan = 0;
  QList<qint64> thuTu;
  QHash<qint64, BanQuan> ban;
  Json biaMo = Json::object();
  QMap<QString, qint64> boDem;
  std::optional<QString> chu;
  std::optional<qint64> luuLuc;
  QString nhatKyId;
  std::vector<Json> nhatKy;  // the lines after the journal's head, each whole
  bool nhatKySach = false;   // the journal read to its end

  // The file's own object.
  void docTep(const Json& j) {
    try {
      maKho = doc_json::vanBan(j, "maKho").value_or(QString());
      phienBan = soCat(j, "phienBanKho").value_or(0);
      if (const Json* list = doc_json::truong(j, "ban"); list && list->is_array())
        for (const Json& e : *list) datBan(BanQuan::tuJson(e));
      napBiaMoBoDem(j, biaMo, boDem);
      chu = doc_json::chuoi(j, "chu");
      luuLuc = soCat(j, "luuLuc");
    } catch (const LoiDinhDang& e) {
      loi = QString::fromUtf8(e.what());
    }
  }

  // The journal lines that follow this file, up to the first that is not whole (a write cut
  // short by a crash, never answered).
  void docNhatKy(const QByteArray& text) {
    if (nhatKyId.isEmpty() || text.isEmpty()) return;
    qsizetype at = 0;
    bool dau = true;
    nhatKySach = true;
    while (at < text.size()) {
      const qsizetype end = text.indexOf('\n', at);
      std::optional<Json> line = end < 0 ? std::nullopt : doc_json::phanTich(QByteArrayView(text).sliced(at, end - at));
      if (!line || !line->is_object() || (dau && doc_json::chuoi(*line, "nhatKy") != nhatKyId)) {
        nhatKySach = false;
        if (dau) nhatKy.clear();
        break;
      }
      if (!dau) nhatKy.push_back(std::move(*line));
      dau = false;
      at = end + 1;
    }
    if (dau) nhatKySach = false;
  }

  // Tables, tombstones, counters and the store version: applied line after line to what the
  // file gave, each line whole or not at all.
  void apNhatKy() {
    for (size_t i = 0; i < nhatKy.size(); ++i) {
      const Json& e = nhatKy[i];
      try {
        QList<BanQuan> moi;
        if (const Json* list = doc_json::truong(e, "ban"); list && list->is_array())
          for (const Json& b : *list) moi.append(BanQuan::tuJson(b));
        if (const Json* bo = doc_json::truong(e, "bo"); bo && bo->is_array())
          for (const Json& n : *bo)
            if (n.is_number()) {
              thuTu.removeAll(tron_ban::soLuong(&n));
              ban.remove(tron_ban::soLuong(&n));
            }
        for (BanQuan& b : moi) datBan(std::move(b));
        napBiaMoBoDem(e, biaMo, boDem);
        if (const auto v = soCat(e, "v")) phienBan = *v;
        if (const auto luc = soCat(e, "luc"); luc && (!luuLuc || *luc > *luuLuc)) luuLuc = luc;
      } catch (const LoiDinhDang&) {
        nhatKy.resize(i);
        nhatKySach = false;
        break;
      }
    }
  }

  void datBan(BanQuan b) {
    if (!ban.contains(b.soBan)) thuTu.append(b.soBan);
    ban.insert(b.soBan, std::move(b));
  }
};

QCoro::Task<> KhoBan::nap() {
  std::shared_ptr<LuuKhoTep> tep = tep_;
  const LuuKhoTep::Doc d = co_await tep->doc();
  if (!d.coTep) {
    co_await luu();
    co_return;
  }
  const qint64 now = bayGio();
  DocKho k;
  k.loi = d.loi;
  if (d.json) k.docTep(*d.json);
  if (d.json && k.loi.isEmpty()) k.nhatKyId = doc_json::chuoi(*d.json, "nhatKy").value_or(QString());
  k.docNhatKy(d.nhatKy);
  k.apNhatKy();
  if (co_await boSangBen(k, d, now)) co_return;
  apDungKho(k, *d.json, now);
  // A journal read to its end goes on; else the whole store is written now, before the first
  // request rather than in its way, under the time it was last saved (the 48-hour rule reads it).
  canGhiDay_ = !k.nhatKySach;
  if (k.nhatKySach) {
    nhatKyId_ = k.nhatKyId;
    nhatKyBytes_ = d.nhatKy.size();
    dayBytes_ = d.kichThuoc;
    co_return;
  }
  const qint64 luot = ++soLuu_;
  const QByteArray text = taiLieu(k.luuLuc.value_or(d.suaLuc));
  try {
    co_await tep->ghi(text, "{\"nhatKy\":" + chuJson(nhatKyId_) + "}\n");
    luuXong_ = luot;
  } catch (const std::exception&) {
    canGhiDay_ = true;  // the first change's save tries again and answers the error
  }
}

QCoro::Task<bool> KhoBan::boSangBen(const DocKho& k, const LuuKhoTep::Doc& d, qint64 now) {
  std::shared_ptr<LuuKhoTep> tep = tep_;
  const QString stamp = QDateTime::fromMSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (!k.loi.isEmpty() || !d.json) {
    // The invoice counters that any readable part still holds are kept: the numbers handed out
    // under them are not given again.
    boDem_ = boDemDocDuoc(d.json, d.nhatKy);
    const QString moved = co_await tep->datSangBen(QStringLiteral(".hong-") + stamp);
    thongBao_ = ngon_ngu::dien(QStringLiteral("The table file of the store server could not be read ({0}); it was moved to {1} and the store server started with no open tables"),
                               {k.loi, QFileInfo(moved).fileName()});
  } else if (!chuTep_.isEmpty() && k.chu && *k.chu != chuTep_) {
    const QString moved = co_await tep->datSangBen(QStringLiteral(".khac-") + stamp);
    thongBao_ = ngon_ngu::dien(QStringLiteral("The table file of the store server belongs to another store; it was moved to {0} and the store server started with no open tables"),
                               {QFileInfo(moved).fileName()});
  } else if (const qint64 saved = k.luuLuc.value_or(d.suaLuc); now - saved > kBiaMoMs) {
    const QString moved = co_await tep->datSangBen(QStringLiteral(".cu-") + stamp);
    boDem_ = k.boDem;
    thongBao_ = ngon_ngu::dien(QStringLiteral("The table file of the store server was last saved {0}, more than 48 hours ago; its tables were not reopened and it was moved to {1}"),
                               {QDateTime::fromMSecsSinceEpoch(saved).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                QFileInfo(moved).fileName()});
  } else {
    co_return false;
  }
  co_await luu();
  co_return true;
}

void KhoBan::apDungKho(const DocKho& k, const Json& file, qint64 now) {
  if (!k.maKho.isEmpty()) maKho_ = k.maKho;
  phienBanKho_ = k.phienBan;
  thuTu_ = k.thuTu;
  ban_ = k.ban;
  biaMo_ = k.biaMo;
  doiBiaMo();
  boDem_ = k.boDem;
  // Each loaded table's state is the base of its version: a write from it after another one
  // merges against it.
  lichSu_.clear();
  for (auto it = ban_.cbegin(); it != ban_.cend(); ++it) lichSu_[it.key()].insert(it->phienBan, tron_ban::saoSau(it->trangThai));
  khoa_.clear();
  // A loaded table last changed at the latest at the loaded version: a terminal that has pulled
  // that far has it, and later pulls list only what changes after the load.
  doiLuc_.clear();
  for (qint64 so : thuTu_) doiLuc_.insert(so, phienBanKho_);
  napGhiNho(file);
  const qint64 limit = now - kThayLaiMs;
  for (const Json& e : k.nhatKy) {
    if (const Json* dt = doc_json::truong(e, "daThay"); dt && dt->is_object())
      for (auto it = dt->begin(); it != dt->end(); ++it) {
        const QByteArray key = QByteArray::fromStdString(it.key());
        if (!it->is_number() || tron_ban::soLuong(&*it) < limit || chuKy_.contains(key)) continue;
        chuKy_.insert(key, {tron_ban::soLuong(&*it), true});
        thuTuChuKy_.append({tron_ban::soLuong(&*it), key});
      }
    if (const Json* gn = doc_json::truong(e, "ghiNho"); gn && gn->is_array())
      for (const Json& g : *gn) napMotGhiNho(g, limit);
  }
  std::sort(thuTuChuKy_.begin(), thuTuChuKy_.end());
  while (thuTuGhi_.size() > kMaGhiToiDa) daGhi_.remove(thuTuGhi_.takeFirst());
  xoaDoi();
}

// ---- what the file keeps of write ids and signatures ----

void KhoBan::donChuKy() {
  const qint64 limit = bayGio() - kThayLaiMs;
  while (!thuTuChuKy_.isEmpty() && thuTuChuKy_.first().first < limit) {
    const auto [luc, old] = thuTuChuKy_.takeFirst();
    const auto it = chuKy_.constFind(old);
    if (it != chuKy_.constEnd() && it->luc == luc) chuKy_.erase(it);
  }
}

bool KhoBan::daThayChuKy(const QString& chuKy, bool giu) {
  donChuKy();
  // 128 bits of the signature are as good as all of it for telling requests apart.
  const QByteArray key = chuKy.left(32).toLatin1();
  if (chuKy_.contains(key)) return true;
  const qint64 now = bayGio();
  chuKy_.insert(key, {now, giu, giu ? soLuu_ + 1 : 0});
  thuTuChuKy_.append({now, key});
  if (giu) chuKyMoiDs_.append(key);
  return false;
}

QCoro::Task<> KhoBan::luuChuKyMoi(QString chuKy) {
  const auto it = chuKy_.constFind(chuKy.left(32).toLatin1());
  if (it == chuKy_.constEnd() || !it->giu) co_return;
  const qint64 luot = it->luot;
  co_await choTrenDia(luot);
}

QByteArray KhoBan::vanBanGhiNho() const {
  const qint64 limit = bayGio() - kThayLaiMs;
  QByteArray out = ",\"daThay\":{";
  bool first = true;
  for (const auto& [luc, key] : thuTuChuKy_) {
    const auto it = chuKy_.constFind(key);
    if (luc < limit || it == chuKy_.constEnd() || !it->giu || it->luc != luc) continue;
    if (!first) out += ',';
    first = false;
    out += '"' + key + "\":" + QByteArray::number(luc);
  }
  out += "},\"ghiNho\":[";
  first = true;
  for (const QByteArray& key : thuTuGhi_) {
    const QByteArray e = ghiNhoVanBan(key);
    if (e.isEmpty()) continue;
    if (!first) out += ',';
    first = false;
    out += e;
  }
  out += ']';
  return out;
}

// A remembered result as the file keeps it (a table's result by its number and version), or
// empty when it is gone or older than the window.
QByteArray KhoBan::ghiNhoVanBan(const QByteArray& key) const {
  const auto it = daGhi_.constFind(key);
  if (it == daGhi_.constEnd() || it->luc < bayGio() - kThayLaiMs) return {};
  Json kq = it->ketQua;
  if (kq.is_object())
    if (const Json* b = doc_json::truong(kq, "ban"); b && b->is_object()) {
      kq["banGon"] = Json{{"soBan", (*b)["soBan"]}, {"phienBan", (*b)["phienBan"]}};
      kq.erase("ban");
    }
  return "{\"k\":\"" + key.toHex() + "\",\"d\":\"" + it->dau.toHex() + "\",\"luc\":" + QByteArray::number(it->luc) +
         ",\"kq\":" + jsonBytes(kq) + '}';
}

void KhoBan::napGhiNho(const Json& file) {
  const qint64 limit = bayGio() - kThayLaiMs;
  chuKy_.clear();
  thuTuChuKy_.clear();
  if (const Json* dt = doc_json::truong(file, "daThay"); dt && dt->is_object())
    for (auto it = dt->begin(); it != dt->end(); ++it) {
      if (!it->is_number()) continue;
      const qint64 luc = tron_ban::soLuong(&*it);
      if (luc < limit) continue;
      const QByteArray key = QByteArray::fromStdString(it.key());
      chuKy_.insert(key, {luc, true});
      thuTuChuKy_.append({luc, key});
    }
  std::sort(thuTuChuKy_.begin(), thuTuChuKy_.end());
  daGhi_.clear();
  thuTuGhi_.clear();
  if (const Json* gn = doc_json::truong(file, "ghiNho"); gn && gn->is_array())
    for (const Json& e : *gn) napMotGhiNho(e, limit);
}

void KhoBan::napMotGhiNho(const Json& e, qint64 limit) {
  if (!e.is_object()) return;
  const auto k = doc_json::chuoi(e, "k"), d = doc_json::chuoi(e, "d");
  const auto luc = soCat(e, "luc");
  const Json* kq = doc_json::truong(e, "kq");
  if (!k || !d || !luc || !kq || *luc < limit) return;
  const QByteArray key = QByteArray::fromHex(k->toLatin1());
  if (!daGhi_.contains(key)) thuTuGhi_.append(key);
  daGhi_.insert(key, {QByteArray::fromHex(d->toLatin1()), *kq, *luc});
}
