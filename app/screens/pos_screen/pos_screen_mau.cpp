// The sales screen's bill and kitchen templates: the designer entry of the settings menu, the
// printer settings entry, storing a template library and the kitchen template, and the test
// print of a bill template.
#include <stdexcept>

#include <QPointer>

#include "base/chay_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "main.h"
#include "order/ban_mo.h"
#include "order/tong_don.h"
#include "print/in_bill.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "screens/mau_hoa_don/thiet_ke_hoa_don.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/printer_setting/printer_setting_screen.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/cau_hinh_quan.h"

// Fills a bill with the current table's live values for the designer and the test print. It has no
// wait, so all values come from one moment. Without an order, ban keeps its defaults, the loop
// adds no lines, and a missing total becomes a plain TongDon. maHd is passed on to giaTriHoaDon;
// thietKeHoaDon supplies a fixed sample number.
HoaDonThu PosScreenState::hoaDonThuBan(std::optional<QString> maHd) {
  const qint64 T = banHienTai;
  BanHoaDon ban;
  ban.soBan = T;
  ban.tenBan = tenBanHien(T);
  if (const DonBan* d = cac().tim(T)) {
    ban.vao = dauVaoTong(T);
    ban.maDon = d->code;
    ban.khach = d->customer.value_or(QString());
    ban.moLuc = d->openedAt;
    ban.diem = d->diem ? d->diem->diem : 0;
  }
  BoiCanhBill bc;
  bc.caiDat = caiDatQuan;
  bc.nhanVien = phien() ? phien()->nhanVien() : QString();
  bc.mau = MauHoaDon::tuJson(mauHoaDon);
  HoaDonThu hd(in_bill::giaTriHoaDon(ban, TongDon::tinh(ban.vao).value_or(TongDon()), bc, maHd));
  const QDateTime now = QDateTime::currentDateTime();
  // The three lists grow together, so index i in mon, giam and ghiChu is the same cart line. A
  // line skipped in one list would shift the others against it.
  for (const CartLine& l : ban.vao.lines) {
    hd.mon << MonHoaDon{l.price, l.qty, l.display(now)};
    hd.giam << l.reduction();
    hd.ghiChu << l.note;
  }
  return hd;
}

QCoro::Task<> PosScreenState::luuThuVien(ThuVienMau thuVienMoi) {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  const std::shared_ptr<CauHinhQuan> cauHinh = app::cauHinh();
  // Thrown and not swallowed, so that a caller such as thietKeHoaDon can show the reason in its
  // "Not saved" message.
  if (!db || !cauHinh) throw std::runtime_error("the store configuration is not open");
  const MauHoaDon hienTai = MauHoaDon::tuJson(mauHoaDon);
  auto read = db->getSetting(QStringLiteral("logo_quan"));
  const std::optional<QString> logoDaLuu = co_await read;
  // A lambda coroutine reads cauHinh from its closure object when it resumes, so ghi is a named
  // local that stays alive until the save below has finished.
  luu_mau::GhiFn ghi = [cauHinh](QString key, QString text) -> QCoro::Task<> {
    auto job = cauHinh->luu(std::move(key), std::move(text));
    co_await job;
  };
  auto save = luu_mau::luuThuVien(ghi, thuVienMoi, hienTai, logoDaLuu);
  const MauHoaDon dangDung = co_await save;
  app::chayNen(cauHinh->dayNgam());  // stored here: in force at once, pushed on its own
  // The library is stored by now. If the screen has gone, the update of its own copies is all that
  // is skipped.
  if (!self || !self->hien_) co_return;
  self->capNhat([&] {
    ++self->lanSuaCauHinh;
    self->thuVien = thuVienMoi.sangJson();
    // Takes the template that the save returned, adapted by mauTheoQuan to the store's settings,
    // and not one picked here from thuVienMoi.
    self->mauHoaDon = in_bill::mauTheoQuan(dangDung.sangJson(), self->caiDatQuan);
  });
}

QCoro::Task<> PosScreenState::luuMauBep(MauHoaDon mau) {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<CauHinhQuan> cauHinh = app::cauHinh();
  if (!cauHinh) throw std::runtime_error("the store configuration is not open");
  // One text is both stored and later put in mauPhieuBep, so the screen and the configuration hold
  // the same template.
  const QString text = mau.sangJson();
  auto job = cauHinh->luu(QStringLiteral("mau_phieu_bep"), text);
  co_await job;
  app::chayNen(cauHinh->dayNgam());
  if (!self || !self->hien_) co_return;
  self->capNhat([&] {
    ++self->lanSuaCauHinh;
    self->mauPhieuBep = text;
  });
}

QCoro::Task<std::optional<QString>> PosScreenState::inThuMau(MauHoaDon mau) {
  // The table's bill is taken before the first wait.
  const HoaDonThu values = hoaDonThuBan();
  const std::shared_ptr<AppDb> db = app::db();
  // Without a database the configuration stays an empty object and the print call is still made
  // with it.
  Json config = Json::object();
  if (db) {
    auto load = PrinterConfig::loadBill(db);
    config = co_await load;
  }
  auto print = luu_mau::inThuMau(PrintService::chung(), config, std::move(mau), values);
  co_return co_await print;
}

QCoro::Task<> PosScreenState::thietKeHoaDon() {
  QPointer<PosScreenState> self(this);
  // All that the designer needs is read before it opens. It works on these copies, and nothing on
  // the screen changes until it returns a result.
  MauHoaDon hienTai = MauHoaDon::tuJson(mauHoaDon);
  const ThuVienMau tv = ThuVienMau::tuJson(thuVien, hienTai);
  const MauHoaDon bep = MauHoaDon::tuJson(mauPhieuBep, true);
  const HoaDonThu values = hoaDonThuBan(QStringLiteral("BL.260917.305.3.00001"));
  mau_hoa_don::InThuFn inThu = [self](MauHoaDon m) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    auto job = self->inThuMau(std::move(m));
    co_return co_await job;
  };
  auto open = mau_hoa_don::hienThietKeHoaDon(screen_, bep, values, inThu, false, tv);
  const std::optional<KetQuaThietKe> kq = co_await open;
  // An empty kq means the designer closed without a result, so nothing is stored.
  if (!self || !self->hien_ || !kq) co_return;
  try {
    // The library is written first, and the kitchen template follows only if that did not throw.
    // Each save is a separate write with its own update of the screen.
    auto library = self->luuThuVien(kq->thuVien);
    co_await library;
    if (!self) co_return;
    auto kitchen = self->luuMauBep(kq->phieuBep);
    co_await kitchen;
  } catch (const std::exception& e) {
    if (self && self->hien_) self->snack(ngon_ngu::dien(QStringLiteral("Not saved: {0}"), {QString::fromUtf8(e.what())}));
    co_return;
  }
  if (!self || !self->hien_) co_return;
  // The paper size is read from mauHoaDon after luuThuVien has replaced it, so the message names
  // the template now in force.
  self->snack(ngon_ngu::dien(QStringLiteral("Invoice template saved ({0})"), {MauHoaDon::tuJson(self->mauHoaDon).khoGiay}));
}

// Gathers copies of the current values and three callbacks for the printer settings page. The
// callbacks hold a QPointer, because the page may call them after this state is gone; the two
// saves then do nothing and the test print answers nullopt.
luu_mau::VaoCaiDatMayIn PosScreenState::vaoCaiDatMayIn() {
  QPointer<PosScreenState> self(this);
  MauHoaDon hienTai = MauHoaDon::tuJson(mauHoaDon);
  luu_mau::VaoCaiDatMayIn v;
  v.nhom = catalogBan.dsNhom;
  v.thuVien = ThuVienMau::tuJson(thuVien, hienTai);
  v.giaTri = hoaDonThuBan();
  v.luuThuVien = [self](ThuVienMau tv) -> QCoro::Task<> {
    if (!self) co_return;
    auto job = self->luuThuVien(std::move(tv));
    co_await job;
  };
  v.inThuMau = [self](MauHoaDon m) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    auto job = self->inThuMau(std::move(m));
    co_return co_await job;
  };
  v.mauBep = MauHoaDon::tuJson(mauPhieuBep, true);
  v.luuMauBep = [self](MauHoaDon m) -> QCoro::Task<> {
    if (!self) co_return;
    auto job = self->luuMauBep(std::move(m));
    co_await job;
  };
  return v;
}

QCoro::Task<> PosScreenState::openPrinterSetting() {
  // The right is checked before the page's input is gathered, so a refused account gets the
  // message and the page does not open.
  if (const Session* s = phien(); s && !s->duocDung(QStringLiteral("printer"))) {
    auto shown = info(QStringLiteral("Not allowed"),
                      ngon_ngu::tr("Your account does not have access to \"{0}\".", {NgonNgu::dich("Printer Setting")}) +
                          QStringLiteral("\n\n") + NgonNgu::dich("Ask the chain manager to grant it under Staff ▸ store permissions."));
    co_await shown;
    co_return;
  }
  auto page = printer_setting::moCaiDatMayIn(screen_, vaoCaiDatMayIn());
  co_await page;
}
