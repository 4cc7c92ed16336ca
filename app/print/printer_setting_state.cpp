/*
 * Holds the working state behind the printer setup page: the bill printer form, the kitchen
 * printers, the receipt templates and the list of Windows printers. load() fills the form from the
 * local settings, the small setters change only the copies held here, and save() writes them back.
 * Test prints and printer checks go through the print service and use the form as it stands, saved
 * or not. Slow steps are coroutines that raise a busy flag, announce changes with doi() and report
 * to the user with bao() or hop(). The page may be destroyed during any wait, so each checks a
 * QPointer before touching members again.
 */
#include "print/printer_setting_state.h"

#include <stdexcept>

#include <QPointer>

#include "api/loi_api.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "print/dong_hoa_don.h"

namespace {

// Turns a caught exception into text for the user by throwing it again: a std::exception gives its
// what() as UTF-8, anything else goes through loi_api. The pointer must hold an exception, so call
// it from a catch block.
QString chuLoi(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return loi_api::loiDeHieu(p).thongBao();
  }
}

// The port field as a port number, 9100 when it is not one.
qint64 docCong(const QString& text) {
  // Blanks around the number are ignored: " 9101 " gives 9101, while "", "abc", "0" and "70000"
  // all give 9100.
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  return ok && n >= 1 && n <= 65535 ? n : 9100;
}

QString chuDoc(const Json& map, const char* key) { return doc_json::vanBan(map, key).value_or(QString()); }

// Collects the "cannot be read" reports of the printer settings while it lives; earlier
// listeners still hear them.
class NgheHong {
 public:
  NgheHong() : truoc_(PrinterConfig::khiHong), ds_(std::make_shared<QStringList>()) {
    // The handler captures the shared list and the earlier listener by value rather than this
    // object, so a copy of it does not depend on this object's lifetime.
    auto ds = ds_;
    auto truoc = truoc_;
    PrinterConfig::khiHong = [ds, truoc](const QString& m) {
      *ds << m;
      if (truoc) truoc(m);
    };
  }
  ~NgheHong() { PrinterConfig::khiHong = truoc_; }
  QStringList ds() const { return *ds_; }

 private:
  std::function<void(const QString&)> truoc_;
  std::shared_ptr<QStringList> ds_;
};

}  // namespace

PrinterSettingScreenState::PrinterSettingScreenState(luu_mau::VaoCaiDatMayIn vao, PhuThuoc phu, QObject* parent)
    : QObject(parent), vao_(std::move(vao)), phu_(std::move(phu)) {}

// Throws when no store is open, unlike load(), which passes the null on and gets defaults. Saving
// must not pass for done with nowhere to write, so save() calls this inside its try and reports
// the text as "Not saved".
std::shared_ptr<AppDb> PrinterSettingScreenState::csdl() const {
  std::shared_ptr<AppDb> db = phu_.db ? phu_.db() : nullptr;
  if (!db) throw std::runtime_error("no store is open");
  return db;
}

// Copied from the caller's library on first use and kept from then on; edits made through this
// reference leave vao_ as it was until save() hands the copy over.
ThuVienMau& PrinterSettingScreenState::tv() {
  if (!tv_) tv_ = saoThuVien(vao_.thuVien);
  return *tv_;
}

MauHoaDon& PrinterSettingScreenState::mauBep() {
  if (!mauBep_) mauBep_ = vao_.mauBep.sao();
  return *mauBep_;
}

const MauHoaDon& PrinterSettingScreenState::mau() { return tv().dangDung(); }

// The bill config as the form now shows it. It starts from a copy of bill, so keys this page does
// not know survive a save. The paper comes from the template in use, not from the stored config.
// "kho" and "discount" are normalised only when already present: a stored discount of "abc"
// becomes "amount", but a missing one stays missing.
Json PrinterSettingScreenState::billDangSua() {
  Json m = bill.is_object() ? bill : PrinterConfig::billMacDinh();
  m["ip"] = ipText.trimmed().toStdString();
  m["port"] = docCong(portText);
  m["paper"] = mau().khoGiay.toStdString();
  if (m.contains("kho")) m["kho"] = kho().toStdString();
  if (m.contains("discount")) m["discount"] = giam().toStdString();
  return m;
}

// Only "K58" and "K80" count; any other stored value, or none, reads as empty.
QString PrinterSettingScreenState::kho() const {
  const std::optional<QString> k = doc_json::chuoi(bill, "kho");
  return k == QStringLiteral("K58") || k == QStringLiteral("K80") ? *k : QString();
}

QString PrinterSettingScreenState::giam() const {
  return doc_json::chuoi(bill, "discount") == QStringLiteral("percent") ? QStringLiteral("percent") : QStringLiteral("amount");
}

// Copies the library and gives each template without a logo that of the template in use. An empty
// library returns first, because there is no template to take the logo from.
ThuVienMau PrinterSettingScreenState::saoThuVien(const ThuVienMau& tv) {
  ThuVienMau out = tv.sao();
  if (out.ds.isEmpty()) return out;
  const QString logo = tv.dangDung().logo;
  for (MauHoaDon& m : out.ds)
    if (m.logo.isEmpty()) m.logo = logo;
  return out;
}

QCoro::Task<> PrinterSettingScreenState::load() {
  QPointer<PrinterSettingScreenState> self(this);
  std::shared_ptr<AppDb> db = phu_.db ? phu_.db() : nullptr;
  // Must live across all three reads, since each may report an unreadable setting through
  // PrinterConfig::khiHong.
  NgheHong nghe;
  auto b = PrinterConfig::loadBill(db);
  Json nextBill = co_await b;
  auto k = PrinterConfig::loadKitchen(db);
  QList<KitchenPrinter> nextBep = co_await k;
  auto pm = PrinterConfig::loadProductMap(db);
  QMap<QString, QString> nextMap = co_await pm;
  if (!self) co_return;
  // Members change only after the last read and with no wait in between, so the page never shows a
  // new bill config beside old kitchen printers. Unsaved edits of these fields are replaced; the
  // templates are not touched.
  bill = std::move(nextBill);
  mayBep = std::move(nextBep);
  productMap = std::move(nextMap);
  ipText = chuDoc(bill, "ip");
  portText = QString::number(PrinterConfig::portBill(bill));
  dangTai = false;
  const QStringList hong = nghe.ds();
  emit doi();
  for (const QString& m : hong) emit bao(NgonNgu::dich(m));
  if (PrinterConfig::laWin(bill) && !dsWin && !dangDocWin) app::chayNen(taiDsWin());
}

QCoro::Task<> PrinterSettingScreenState::save() {
  if (dangLuu) co_return;
  QPointer<PrinterSettingScreenState> self(this);
  dangLuu = true;
  emit doi();
  // Everything is copied first: a page closed meanwhile still gets the steps already under way.
  bill = billDangSua();
  const Json billMoi = bill;
  const QList<KitchenPrinter> bep = mayBep;
  const ThuVienMau thuVien = tv().sao();
  const MauHoaDon mauBepMoi = mauBep().sao();
  const auto luuThuVien = vao_.luuThuVien;
  const auto luuMauBep = vao_.luuMauBep;
  std::optional<QString> loi;
  try {
    // The writes run one after another and stop at the first failure; settings written before it
    // stay written. The product map is not among them, as this page only reads it.
    std::shared_ptr<AppDb> db = csdl();
    auto b = PrinterConfig::saveBill(db, billMoi);
    co_await b;
    auto k = PrinterConfig::saveKitchen(db, bep);
    co_await k;
    if (luuThuVien) {
      auto t = luuThuVien(thuVien);
      co_await t;
    }
    if (luuMauBep) {
      auto m = luuMauBep(mauBepMoi);
      co_await m;
    }
  } catch (...) {
    loi = chuLoi(std::current_exception());
  }
  if (!self) co_return;
  dangLuu = false;
  emit doi();
  emit bao(loi ? ngon_ngu::tr("Not saved: {0}", {*loi}) : NgonNgu::dich("Printer setup saved"));
}

void PrinterSettingScreenState::chonKieu(const QString& kind) {
  bill["kind"] = kind.toStdString();
  emit doi();
  // The list is read only when none is held and no read is running. A failed read leaves none, so
  // choosing "win" again tries once more.
  if (kind == QLatin1String("win") && !dsWin && !dangDocWin) app::chayNen(taiDsWin());
}

void PrinterSettingScreenState::chonWin(const QString& name) {
  bill["win_name"] = name.toStdString();
  emit doi();
}

void PrinterSettingScreenState::chonMau(const QString& id) {
  if (id.isEmpty()) return;
  tv().dung = id;
  emit doi();
}

void PrinterSettingScreenState::chonKhoGiay(const QString& paper) {
  ThuVienMau& t = tv();
  if (t.ds.isEmpty()) return;
  // Only the template in use changes. Its four margins are cleared with the paper, so values set
  // for one width do not carry over to another.
  const QString id = t.dangDung().id;
  for (MauHoaDon& m : t.ds) {
    if (m.id != id) continue;
    m.khoGiay = paper;
    m.leTren.reset();
    m.leDuoi.reset();
    m.leTrai.reset();
    m.lePhai.reset();
    break;
  }
  emit doi();
}

void PrinterSettingScreenState::chonKho(const QString& kho) {
  bill["kho"] = kho.toStdString();
  emit doi();
}

void PrinterSettingScreenState::datBip(bool on) {
  bill["beep"] = on;
  emit doi();
}

void PrinterSettingScreenState::chonGiam(const QString& style) {
  bill["discount"] = style.toStdString();
  emit doi();
}

QCoro::Task<> PrinterSettingScreenState::taiDsWin() {
  if (dangDocWin || !phu_.docWin) co_return;
  QPointer<PrinterSettingScreenState> self(this);
  dangDocWin = true;
  emit doi();
  std::optional<QList<MayInWin>> ds;
  try {
    auto job = phu_.docWin();
    ds = co_await job;
  } catch (...) {
    // None means the list could not be read, which thongTinWin() tells apart from an empty list,
    // where Windows has no printer.
    ds.reset();
  }
  if (!self) co_return;
  dsWin = std::move(ds);
  dangDocWin = false;
  emit doi();
}

QStringList PrinterSettingScreenState::dsTenWin() const {
  QStringList out;
  if (dsWin)
    for (const MayInWin& p : *dsWin)
      if (!out.contains(p.name)) out << p.name;
  // A chosen printer that Windows no longer lists is put first, so the saved choice stays visible
  // and selectable.
  const QString chon = PrinterConfig::tenWin(bill);
  if (!chon.isEmpty() && !out.contains(chon)) out.prepend(chon);
  return out;
}

// The line under the Windows printer choice, with a flag that is true only for a USB printer that
// is not plugged in. A USB printer reads like "USB001 · USB 1234:5678 · plugged in"; others show
// port, host and driver, leaving out empty parts. The text is empty while the list is being read.
PrinterSettingScreenState::DongThongTin PrinterSettingScreenState::thongTinWin() const {
  if (!dsWin) return {dangDocWin ? QString() : NgonNgu::dich("Could not read the Windows printer list"), false};
  const QString chon = PrinterConfig::tenWin(bill);
  if (chon.isEmpty()) return {dsWin->isEmpty() ? NgonNgu::dich("Windows has no printer installed") : QString(), false};
  const MayInWin* p = nullptr;
  for (const MayInWin& x : *dsWin)
    if (x.name == chon) p = &x;
  if (!p) return {NgonNgu::dich("This printer is no longer in Windows"), false};
  if (!p->usb) {
    QStringList parts;
    for (const QString& s : {p->port, p->host.value_or(QString()), p->driver})
      if (!s.isEmpty()) parts << s;
    return {parts.join(QStringLiteral(" · ")), false};
  }
  const QString cam = p->usb->present ? NgonNgu::dich("plugged in") : NgonNgu::dich("NOT plugged in");
  return {p->port + QStringLiteral(" · USB ") + p->usb->vid + QStringLiteral(":") + p->usb->pid + QStringLiteral(" · ") + cam,
          !p->usb->present};
}

QCoro::Task<> PrinterSettingScreenState::testBill() {
  if (dangInBill) co_return;
  QPointer<PrinterSettingScreenState> self(this);
  // The test uses the edited form, so an address can be tried before it is saved.
  const Json m = billDangSua();
  if (!PrinterConfig::billDaDat(m)) {
    emit bao(PrinterConfig::laWin(m) ? NgonNgu::dich("Choose the Windows printer first")
                                     : NgonNgu::dich("Enter the bill printer IP first"));
    co_return;
  }
  dangInBill = true;
  emit doi();
  std::optional<QString> loi;
  try {
    auto job = luu_mau::inThuMau(phu_.inAn(), m, mau(), vao_.giaTri);
    loi = co_await job;
  } catch (...) {
    loi = chuLoi(std::current_exception());
  }
  if (!self) co_return;
  dangInBill = false;
  emit doi();
  if (loi) emit bao(ngon_ngu::tr("Printer error: {0}", {PrintService::loiHien(*loi)}));
}

QCoro::Task<> PrinterSettingScreenState::apKetQua(KetQuaThietKe ketQua) {
  QPointer<PrinterSettingScreenState> self(this);
  // The page shows the copy with logos filled in, while the library stored below is the one
  // received, without that filling.
  tv_ = saoThuVien(ketQua.thuVien);
  mauBep_ = ketQua.phieuBep.sao();
  emit doi();
  // Stored even when the page closes meanwhile.
  const auto luuThuVien = vao_.luuThuVien;
  const auto luuMauBep = vao_.luuMauBep;
  try {
    if (luuThuVien) {
      auto t = luuThuVien(ketQua.thuVien);
      co_await t;
    }
    if (luuMauBep) {
      auto m = luuMauBep(ketQua.phieuBep);
      co_await m;
    }
  } catch (...) {
    const QString loi = chuLoi(std::current_exception());
    if (self) emit bao(ngon_ngu::tr("Not saved: {0}", {loi}));
  }
}

// No learned method means not checked yet, "khong" means the printer does not report its status,
// and any other method means it does.
PrinterSettingScreenState::HuyHieu PrinterSettingScreenState::huyHieu(const KitchenPrinter& p) const {
  const std::optional<QString> c = phu_.inAn ? phu_.inAn().cachHoi(p.ip, p.port) : std::nullopt;
  if (!c) return HuyHieu::chuaKiem;
  if (*c == QLatin1String("khong")) return HuyHieu::khongBao;
  return HuyHieu::baoDuoc;
}

QString PrinterSettingScreenState::chuKiemTra(const QString& name, const KetQuaKiem& kq) {
  if (kq.cach == QLatin1String("loi")) {
    // A failed connection says so once; any other failure adds its own words.
    const QString ly = kq.loi.value_or(QString()).trimmed();
    if (ly.isEmpty() || ly == ngon_ngu::goc("cannot connect")) return ngon_ngu::tr("{0}: cannot connect", {name});
    return ngon_ngu::tr("{0}: cannot connect — {1}", {name, PrintService::loiHien(ly)});
  }
  // Tested before the fault: a silent printer without a reported fault would otherwise be called
  // ready.
  if (kq.cach == QLatin1String("khong"))
    return ngon_ngu::tr("{0} does NOT report its status. The POS can only confirm a ticket reached the printer, not that it printed. Turn on \"real-time commands\" (or ASB) in the printer settings, or use an ESC/POS printer that reports status.",
                        {name});
  if (!kq.loi) return ngon_ngu::tr("{0} is ready and reports its status — failed tickets will be detected.", {name});
  return ngon_ngu::tr("{0} reports a problem: {1}", {name, PrintService::loiHien(*kq.loi)});
}

QCoro::Task<> PrinterSettingScreenState::kiemTra(KitchenPrinter p) {
  QPointer<PrinterSettingScreenState> self(this);
  emit bao(ngon_ngu::tr("Checking {0}…", {p.name}));
  KetQuaKiem kq;
  try {
    auto job = phu_.inAn().kiemTra(p.ip, p.port);
    kq = co_await job;
  } catch (...) {
    kq = KetQuaKiem{QStringLiteral("loi"), chuLoi(std::current_exception())};
  }
  if (!self) co_return;
  emit doi();
  emit hop(chuKiemTra(p.name, kq));
}

PhieuBepIn PrinterSettingScreenState::phieuThu(const QString& printer) {
  PhieuBepIn t;
  t.ban = QStringLiteral("Ban 5");
  t.gio = QStringLiteral("14:05 13/11");
  t.huy = false;
  t.khu = QStringLiteral("GROUND-ONE");
  t.mayIn = printer;
  // One quantity has a single digit and the other two, so a test ticket shows both widths.
  t.mon = {MonPhieuBep{2, QStringLiteral("Com chien hai san dac biet")}, MonPhieuBep{10, QStringLiteral("Tra da")}};
  t.nhanVien = QStringLiteral("Admin");
  t.soHd = QStringLiteral("TEST.0001");
  t.soKhach = 4;
  return t;
}

QCoro::Task<> PrinterSettingScreenState::inThuBep(KitchenPrinter p) {
  // Busy is kept per printer name: different printers can be tested side by side, while a second
  // test under the same name is ignored until the first ends.
  if (dangInBep.contains(p.name)) co_return;
  QPointer<PrinterSettingScreenState> self(this);
  dangInBep.insert(p.name);
  emit doi();
  std::optional<QString> loi;
  try {
    const bool beep = PrinterConfig::coBip(billDangSua());
    auto compose = phu_.bytesBep(mauBep(), phieuThu(p.name), beep);
    const QByteArray bytes = co_await compose;
    // A page closed while the ticket was being composed sends nothing to the printer.
    if (!self) co_return;
    auto job = phu_.inAn().send(p.ip, p.port, bytes);
    loi = co_await job;
  } catch (...) {
    loi = chuLoi(std::current_exception());
  }
  if (!self) co_return;
  dangInBep.remove(p.name);
  emit doi();
  if (loi) emit bao(ngon_ngu::tr("Printer error: {0}", {p.name + QStringLiteral(": ") + PrintService::loiHien(*loi)}));
}

// Finds the printer by name, address and port together and replaces its groups in memory; save()
// stores them. False means no such printer is in the list, for instance after a reload.
bool PrinterSettingScreenState::datNhom(const KitchenPrinter& p, const QStringList& cats) {
  for (KitchenPrinter& x : mayBep) {
    if (x.name != p.name || x.ip != p.ip || x.port != p.port) continue;
    x.cats = cats;
    emit doi();
    return true;
  }
  return false;
}

// Toggles one group: with A and B set, "A" leaves B, and "C" gives A, B, C. Duplicates of a
// removed name go too.
QStringList PrinterSettingScreenState::batNhom(QStringList set, const QString& name) {
  if (set.contains(name))
    set.removeAll(name);
  else
    set << name;
  return set;
}

QCoro::Task<> PrinterSettingScreenState::pullFromWeb() {
  if (dangKeo) co_return;
  QPointer<PrinterSettingScreenState> self(this);
  dangKeo = true;
  emit doi();
  const QString khongLienKet = NgonNgu::dich("Device is not linked to a store — cannot pull kitchen printer setup");
  try {
    auto first = phu_.keo();
    int n = co_await first;
    if (!self) co_return;
    // A negative count means the device is linked to no store. The user then picks one and the
    // pull is tried once more; zero is a valid result with no products mapped.
    if (n < 0) {
      auto pick = phu_.chonQuan();
      const std::optional<QString> ten = co_await pick;
      if (!self) co_return;
      if (!ten) {
        emit bao(khongLienKet);
        // Cleared here because this return skips the end of the method; left set, it would make
        // every later pull return at once.
        dangKeo = false;
        emit doi();
        co_return;
      }
      auto again = phu_.keo();
      n = co_await again;
      if (!self) co_return;
      if (n < 0) {
        emit bao(khongLienKet);
        dangKeo = false;
        emit doi();
        co_return;
      }
      emit bao(NgonNgu::dich("Device linked to store ") + *ten);
    }
    // The pull wrote to the local settings, so they are read again before mayBep is counted for
    // the message.
    auto reload = load();
    co_await reload;
    if (!self) co_return;
    emit bao(ngon_ngu::tr("Pulled {0}, {1} mapped ✓", {ngon_ngu::soNhieu(double(mayBep.size()), "1 printer", "{0} printers"),
                                                    ngon_ngu::soNhieu(double(n), "1 product", "{0} products")}));
  } catch (...) {
    const QString loi = NgonNgu::dich(loi_api::loiDeHieu(std::current_exception()).thongBao());
    if (self) emit bao(NgonNgu::dich("Could not pull the configuration: ") + loi);
  }
  if (!self) co_return;
  dangKeo = false;
  emit doi();
}
