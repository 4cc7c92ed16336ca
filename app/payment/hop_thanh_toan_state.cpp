/*
 * Works out what one payer owes in the chosen currency, checks the typed cash, the room, the
 * debtor or the card against it, and builds the result a payment closes with. Amounts are derived
 * from the base-currency share on each call, so a change of method or currency only has to refill
 * the keypad text. The card look-up and charge are static coroutines that fetch the state through
 * lay again after a wait, because the dialog may have closed meanwhile. A charge is kept on disk,
 * sent, repeated once if its outcome is unclear, then marked confirmed; closing gives back one
 * left open.
 */
#include "payment/hop_thanh_toan_state.h"

#include <stdexcept>

#include <QRegularExpression>

#include "api/loi_api.h"
#include "base/chay_nen.h"
#include "base/gioi_han.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "i18n/ngon_ngu.h"
#include "payment/doc_so.h"
#include "services/ty_gia.h"

namespace {

bool coKhachNo(const VaoHopThanhToan& v) { return bool(v.chonKhachNo); }

constexpr const char* kKhongLuu =
    "The card was not charged: this terminal could not save the charge. Try again once the disk takes writes.";

// One charge request: its confirmed charge, or its failure as mapped.
struct GuiTru {
  // Exactly one of the two is set once guiTru returns, so loi may be read without a check when tru
  // is empty.
  std::optional<KetQuaTruThe> tru;
  std::optional<LoiApi> loi;
};
// Turns any exception into loi, so the caller can decide on a repeat without a try block. A reply
// that arrives but makes tuJson throw ends there too, although the card may have been charged.
QCoro::Task<GuiTru> guiTru(QPointer<PosApi> api, Json body, std::optional<QString> token, QString req) {
  GuiTru g;
  try {
    if (!api) throw std::runtime_error("no back-end client");
    auto job = api->truThe(std::move(body), std::move(token));
    const Json data = co_await job;
    g.tru = KetQuaTruThe::tuJson(data, req);
  } catch (...) {
    g.loi = loi_api::loiDeHieu(std::current_exception());
  }
  co_return g;
}

}  // namespace

HopThanhToanState::HopThanhToanState(VaoHopThanhToan vao) : vao_(std::move(vao)) {
  // A currency this share cannot be converted to within the bound is not offered; quyDoi says so.
  for (const QString& c : vao_.dsTien.isEmpty() ? TyGia::tienQuan(std::nullopt) : vao_.dsTien)
    (quyDoiDuoc(vao_.tong, c) ? dsTien_ : dsTienQuaLon_) << c;
  // The base currency passes quyDoiDuoc for any share, so this is reached only when the currencies
  // tried do not include it.
  if (dsTien_.isEmpty()) dsTien_ << TyGia::goc;
  cur_ = dsTien_.contains(vao_.tienMacDinh) ? vao_.tienMacDinh : dsTien_.value(0, TyGia::goc);
  cach = vao_.ghiNoNgay && coKhachNo(vao_) ? QStringLiteral("credit") : QStringLiteral("cash");
  // One id for all tries of this charge; traBangThe replaces it only after a confirmed charge had
  // to be given back.
  maYeuCau = the_tra_truoc::taoMaYeuCau();
  if (vao_.api) token_ = vao_.api->tokenHienTai();
  // Comes last because the pre-filled amount depends on cach and cur_.
  napLai();
}

QList<std::pair<QString, QString>> HopThanhToanState::chips() const {
  QList<std::pair<QString, QString>> out{{QStringLiteral("cash"), QStringLiteral("Cash")}};
  if (vao_.dsPhong && vao_.dsPhong->hotel) out.append({QStringLiteral("room_charge"), QStringLiteral("Room")});
  if (vao_.coTraTruoc && vao_.api) out.append({QStringLiteral("prepaid"), QStringLiteral("Prepaid")});
  if (vao_.coChuyenKhoan) out.append({QStringLiteral("bank_transfer"), QStringLiteral("Bank")});
  if (coKhachNo(vao_)) out.append({QStringLiteral("credit"), QStringLiteral("On credit")});
  return out;
}

double HopThanhToanState::heSo(const QString& c) { return TyGia::cua(c).value_or(1.0); }

bool HopThanhToanState::quyDoiDuoc(double tong, const QString& c) {
  if (c == TyGia::goc) return true;
  // The share by the rate: a product of two bounded values, checked against what lamTron4 takes.
  return gioi_han::nhan(tong, heSo(c)).has_value();
}

double HopThanhToanState::phaiTra() const { return TyGia::tron(cur_, vao_.tong * heSo(cur_)); }

double HopThanhToanState::phanThe() const { return the ? the_tra_truoc::phanTheTra(vao_.tong, the->soDu) : 0.0; }

// Subtracts in the base currency and converts once: a share of 12 with 5 paid by the card, at a
// rate of 4100, leaves 7 × 4100 = 28700 to round.
double HopThanhToanState::conLaiCur() const { return TyGia::tron(cur_, (vao_.tong - phanThe()) * heSo(cur_)); }

QString HopThanhToanState::dongSoDu() const {
  if (!the) return {};
  // The card's balance and part are amounts of the base currency.
  QString t = ngon_ngu::tr(QStringLiteral("Balance {0} {2} · card pays {1} {2}"),
                           {TyGia::so(TyGia::goc, the->soDu), TyGia::so(TyGia::goc, phanThe()), TyGia::goc});
  if (conLaiCur() > 0)
    t += ngon_ngu::tr(QStringLiteral(" · rest {0} in cash"), {dangHien(conLaiCur()) + QLatin1Char(' ') + cur_});
  return t;
}

double HopThanhToanState::khachDua() const { return doc_so::soThuc(cash.isEmpty() ? QStringLiteral("0") : cash); }

// Prepaid change is counted against the cash rest only, not the whole share. With 49200 to pay and
// 50000 typed, the change is 800.
double HopThanhToanState::tienThoi() const {
  const double can = cach == QLatin1String("prepaid") ? conLaiCur() : phaiTra();
  const double d = lamTron4(khachDua()) - can;
  return d > 0 ? TyGia::tron(cur_, d) : 0.0;
}

double HopThanhToanState::thieu() const {
  if (cach != QLatin1String("cash") && cach != QLatin1String("bank_transfer")) return 0;
  // Asked first so that an amount accepted within duTien's margin is not shown as short by a tiny
  // difference.
  if (duTien()) return 0;
  return lamTron4(phaiTra() - lamTron4(khachDua()));
}

QString HopThanhToanState::dangSo(double x) const {
  const int n = TyGia::soLe(cur_);
  return dangTien(x, n > 0 ? n : 0);
}

QString HopThanhToanState::dangHien(double x) const { return TyGia::so(cur_, x); }

QString HopThanhToanState::cashHien() const {
  if (cash.isEmpty()) return QStringLiteral("0");
  const qsizetype cham = cash.indexOf(QLatin1Char('.'));
  const QString nguyen = cham < 0 ? cash : cash.left(cham);
  QString out;
  for (qsizetype i = 0; i < nguyen.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567.5 gets one at i = 1
    // (6 left) and at i = 4 (3 left), giving 1,234,567.5.
    if (i > 0 && (nguyen.size() - i) % 3 == 0) out += QLatin1Char(',');
    out += nguyen[i];
  }
  return cham < 0 ? out : out + cash.mid(cham);
}

QString HopThanhToanState::quyDoi() const {
  QStringList parts;
  if (dsTien_.size() > 1)
    for (const QString& c : dsTien_)
      if (c != cur_) parts << QStringLiteral("≈ ") + TyGia::dang(c, vao_.tong * heSo(c));
  for (const QString& c : dsTienQuaLon_) parts << ngon_ngu::tr(QStringLiteral("Too large to pay in {0}"), {c});
  return parts.join(QStringLiteral("    "));
}

QString HopThanhToanState::tieuDe() const {
  QString tu;
  if (cach == QLatin1String("bank_transfer")) tu = QStringLiteral("transfer");
  else if (cach == QLatin1String("prepaid")) tu = QStringLiteral("prepaid card");
  else if (cach == QLatin1String("credit")) tu = QStringLiteral("credit");
  else if (cach == QLatin1String("room_charge"))
    tu = QStringLiteral("room charge") + (phong ? QStringLiteral(" — Room ") + phong->room : QString());
  else tu = QStringLiteral("cash");
  return QStringLiteral("Pay by ") + tu;
}

void HopThanhToanState::bam(const QString& key) {
  if (key == QLatin1String("del")) {
    // While the pre-filled amount is selected, del empties it whole; afterwards it takes off one
    // character at a time.
    if (thay) {
      cash.clear();
      thay = false;
    } else if (!cash.isEmpty()) {
      cash.chop(1);
    }
    return;
  }
  if (thay) {
    cash.clear();
    thay = false;
  }
  if (key == QLatin1String(".")) {
    if (TyGia::soLe(cur_) > 0 && !cash.contains(QLatin1Char('.'))) cash = cash.isEmpty() ? QStringLiteral("0.") : cash + key;
    return;
  }
  // A lone 0 gives way to the next digit, so 0 then 5 reads 5 and not 05.
  if (cash == QLatin1String("0")) cash.clear();
  // No more decimals than the currency has.
  const qsizetype cham = cash.indexOf(QLatin1Char('.'));
  // With two decimals, 12.5 holds one digit after the point: one more 0 makes two and is taken,
  // while 000 would make four and is dropped whole.
  if (cham >= 0 && cash.size() - cham - 1 + key.size() > TyGia::soLe(cur_)) return;
  // The limit of 12 counts the point as well. A key that does not fit is dropped whole: after ten
  // characters 000 is refused, but 0 still goes in.
  if (cash.size() + key.size() <= 12) cash += key;
}

// Without a looked-up card phanThe is 0, so prepaid starts from the whole amount due.
void HopThanhToanState::napLai() {
  cash = dangSo(cach == QLatin1String("prepaid") ? conLaiCur() : phaiTra());
  thay = true;
}

bool HopThanhToanState::chonCach(const QString& key) {
  // A running charge still reads cach and cash for its result after the wait, so the method stays
  // fixed until it ends.
  if (dangGoi) return false;
  cach = key;
  napLai();
  return key == QLatin1String("credit") && !khachNo && coKhachNo(vao_);
}

// The typed amount is not converted; what is due in the new currency replaces it.
void HopThanhToanState::chonTien(const QString& code) {
  cur_ = code;
  napLai();
}

bool HopThanhToanState::duTien() const {
  if (cach == QLatin1String("room_charge")) return phong.has_value();
  if (cach == QLatin1String("credit")) return khachNo.has_value();
  // The small margin keeps floating-point residue from refusing an exact payment.
  if (cach == QLatin1String("cash") || cach == QLatin1String("bank_transfer"))
    return lamTron4(khachDua()) + 0.0001 >= phaiTra();
  // Prepaid: a usable card with a balance, no request running, the code unchanged since the
  // look-up, a PIN of 4 to 6 digits when the card has one, and the cash rest covered.
  if (!the || !the->dungDuoc || the->soDu <= 0 || dangGoi || !theKhop()) return false;
  static const QRegularExpression pin(QStringLiteral("^[0-9]{4,6}$"));
  if (the->coPin && !pin.match(pinNhap.trimmed()).hasMatch()) return false;
  // When the card covers the share the typed cash is not looked at; otherwise the cash must cover
  // the rest.
  const double rest = conLaiCur();
  return rest <= 0.00001 || lamTron4(khachDua()) + 0.0001 >= rest;
}

std::optional<KetQuaTra> HopThanhToanState::ketQua(bool inHoaDon) const {
  // A prepaid payment closes only with a confirmed charge (traBangThe).
  if (!duTien() || cach == QLatin1String("prepaid")) return std::nullopt;
  // A room charge is recorded as received in full, while credit below records 0 received.
  if (cach == QLatin1String("room_charge"))
    return KetQuaTra{.cach = cach, .tienTe = cur_, .tienNhan = phaiTra(), .tienThoi = 0, .inHoaDon = inHoaDon, .phong = phong};
  if (cach == QLatin1String("credit"))
    return KetQuaTra{.cach = cach, .tienTe = cur_, .tienNhan = 0, .tienThoi = 0, .inHoaDon = inHoaDon, .khachNo = khachNo};
  return KetQuaTra{.cach = cach, .tienTe = cur_, .tienNhan = lamTron4(khachDua()), .tienThoi = tienThoi(), .inHoaDon = inHoaDon};
}

qint64 HopThanhToanState::tuoiPhong(const QDateTime& now) const {
  if (!vao_.dsPhong || !vao_.dsPhong->at.isValid()) return 0;
  // Minutes are cut, not rounded: 119 seconds give 1. A list time later than now gives 0 rather
  // than a negative age.
  return std::max<qint64>(0, vao_.dsPhong->at.secsTo(now) / 60);
}

QCoro::Task<> HopThanhToanState::traCuu(Lay lay) {
  HopThanhToanState* s = lay();
  if (!s) co_return;
  const QString code = s->maTheChuan();
  const QPointer<PosApi> api = s->vao_.api;
  if (code.isEmpty() || s->dangGoi || !api) co_return;
  // Set before the wait: until it is cleared, another look-up, a charge and a change of method are
  // refused.
  s->dangGoi = true;
  s->tinThe.reset();
  if (s->khiDoi) s->khiDoi();
  std::optional<TheTra> the;
  QString loi;
  try {
    auto job = api->traThe(code);
    const Json data = co_await job;
    the = TheTra::tuJson(data);
  } catch (...) {
    loi = loi_api::loiDeHieu(std::current_exception()).thongBao();
  }
  // The earlier pointer may dangle after the wait, so the state is fetched anew before anything is
  // written to it.
  s = lay();
  if (!s) co_return;
  s->dangGoi = false;
  if (the) {
    // A card that is unusable or has no balance is kept too, so that its details can be shown;
    // duTien refuses to charge it.
    s->the = the;
    if (!the->dungDuoc) s->tinThe = the->lyDo;
    else if (the->soDu <= 0) s->tinThe = ngon_ngu::tr(QStringLiteral("The card balance is 0."));
    else s->tinThe.reset();
    s->cash = s->dangSo(s->conLaiCur());
    s->thay = true;
  } else {
    s->the.reset();
    s->tinThe = loi;
  }
  if (s->khiDoi) s->khiDoi();
}

QCoro::Task<std::optional<KetQuaTra>> HopThanhToanState::traBangThe(Lay lay, bool inHoaDon) {
  HopThanhToanState* s = lay();
  if (!s || !s->the || s->dangGoi || !s->duTien()) co_return std::nullopt;
  const QPointer<PosApi> api = s->vao_.api;
  if (!api) co_return std::nullopt;
  Json body = Json::object();
  body["code"] = s->the->maThe.toStdString();
  body["amount"] = s->phanThe();
  body["req_id"] = s->maYeuCau.toStdString();
  body["invoice_code"] = s->vao_.maHoaDon.toStdString();
  if (s->the->coPin) body["pin"] = s->pinNhap.trimmed().toStdString();
  // Copies for use after the waits, when the state may be gone. They also keep the repeat and a
  // reversal on the same id and session.
  const QString req = s->maYeuCau;
  const std::optional<QString> token = s->token_;
  s->dangGoi = true;
  s->tinThe.reset();
  if (s->khiDoi) s->khiDoi();
  // The charge is on disk before it leaves.
  viec_the::Tep tep = s->tepThe_;
  // Another press of Pay after an open outcome finds the entry already kept under this id and goes
  // straight to sending.
  if (!tep || !tep->tim(req)) {
    const viec_the::Viec v{req, s->the->maThe, s->phanThe(), viec_the::kTru, 0};
    auto keep = viec_the::giu(s->vao_.db, v);
    tep = co_await keep;
    s = lay();
    if (!s) {
      // Closed meanwhile: nothing was sent.
      auto drop = viec_the::bo(tep, req);
      co_await drop;
      co_return std::nullopt;
    }
    if (!tep) {
      s->dangGoi = false;
      s->tinThe = ngon_ngu::tr(QString::fromLatin1(kKhongLuu));
      if (s->khiDoi) s->khiDoi();
      co_return std::nullopt;
    }
    s->tepThe_ = tep;
    // Remembered for dong, which gives this charge back by its id if the dialog closes before the
    // outcome is settled.
    s->viecThe_ = v;
  }
  auto send = guiTru(api, body, token, req);
  GuiTru g = co_await send;
  // A clear refusal needs no repeat. A closed dialog gets none either, since dong has taken over
  // the charge by then.
  if (!g.tru && !the_tra_truoc::laTuChoiRo(g.loi->ma()) && api && lay()) {
    // The answer was lost, cut or late: the outcome is found out by asking the same charge again
    // by its id (the back end answers a repeat as the first) before anything is told.
    lay()->khongRo = true;
    auto again = guiTru(api, body, token, req);
    g = co_await again;
  }
  std::optional<KetQuaTruThe> tru = std::move(g.tru);
  const std::optional<LoiApi> loi = std::move(g.loi);
  if (tru) {
    // Confirmed: the checkout holds it from here (unless the closing gave it back meanwhile).
    auto mark = viec_the::daTru(tep, req, tru->maGiaoDich);
    if (!co_await mark) {
      // Its confirmation is not on disk: rather than a charge a stopped run would give back under
      // a recorded sale, it is given back now, and the dialog's next charge is a new request.
      auto back = viec_the::hoan(tep, req, api, token);
      const bool ok = co_await back;
      s = lay();
      if (!s) co_return std::nullopt;
      // The old id belongs to the charge just given back, and the back end answers a repeated id
      // as it did the first time, so a further try needs a new one.
      s->maYeuCau = the_tra_truoc::taoMaYeuCau();
      s->viecThe_.reset();
      s->khongRo = false;
      s->dangGoi = false;
      s->tinThe = ok ? ngon_ngu::tr(QString::fromLatin1(kKhongLuu)) : viec_the::tinChuaHoan(tru->maChe());
      if (s->khiDoi) s->khiDoi();
      co_return std::nullopt;
    }
  }
  s = lay();
  if (tru) {
    // Closed meanwhile: the closing has given the charge back already.
    if (!s) co_return std::nullopt;
    tru->giu.p = viec_the::giuTrongTay(tep, req);
    // From here on dong leaves the charge alone, because the returned result carries it.
    s->daTru = true;
    s->dangGoi = false;
    // With no cash rest, whatever the keypad still holds is left out and both received and change
    // are 0.
    const bool rest = s->conLaiCur() > 0;
    co_return KetQuaTra{.cach = QStringLiteral("prepaid"),
                        .tienTe = s->cur_,
                        .tienNhan = rest ? lamTron4(s->khachDua()) : 0.0,
                        .tienThoi = rest ? s->tienThoi() : 0.0,
                        .inHoaDon = inHoaDon,
                        .truThe = tru};
  }
  const bool ro = the_tra_truoc::laTuChoiRo(loi->ma());
  if (!s) co_return std::nullopt;
  // After an earlier try that ended open, a clear refusal now does not prove that the earlier one
  // failed, so the entry stays on file and khongRo stays on.
  if (ro && !s->khongRo) {
    // Certainly not charged, by this try or an earlier one: nothing is kept.
    auto drop = viec_the::bo(tep, req);
    co_await drop;
    s = lay();
    if (!s) co_return std::nullopt;
  }
  if (!ro) s->khongRo = true;
  // Must be cleared before the look-up below, which returns at once while dangGoi is set.
  s->dangGoi = false;
  s->tinThe = ro ? loi->thongBao() : loi->thongBao() + QLatin1Char('\n') + ngon_ngu::tr(QString::fromLatin1(the_tra_truoc::kThuLai));
  if (loi->ma() == QLatin1String("PIN_WRONG") || loi->ma() == QLatin1String("CARD_LOCKED")) s->pinNhap.clear();
  if (s->khiDoi) s->khiDoi();
  if (loi->ma() == QLatin1String("INSUFFICIENT") || loi->ma() == QLatin1String("CARD_LOCKED")) {
    // The card's fresh state replaces it and its message.
    auto again = traCuu(lay);
    co_await again;
  }
  co_return std::nullopt;
}

void HopThanhToanState::dong() {
  if (daTru || !(khongRo || dangGoi) || !vao_.api) return;
  // With no entry remembered, one is built from the dialog's own request id, using the typed code
  // when no card was looked up.
  const viec_the::Viec v = viecThe_.value_or(viec_the::Viec{maYeuCau, the ? the->maThe : maTheChuan(), phanThe(), viec_the::kTru, 0});
  // The values go in as parameters, which a coroutine copies into its own frame. Captures would
  // end with the lambda object, and the state itself may be gone before the reversal finishes.
  app::chayNen([](viec_the::Tep tep, QPointer<PosApi> api, std::optional<QString> token, viec_the::Viec v,
                  std::function<void(QString)> tin) -> QCoro::Task<> {
    auto back = viec_the::hoan(tep, v.req, api, token);
    const bool ok = co_await back;
    if (tin) tin(viec_the::tin({v, ok}));
  }(tepThe_, vao_.api, token_, v, vao_.tin));
}
