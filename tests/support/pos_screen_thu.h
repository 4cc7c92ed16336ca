/*
 * Lets a test read, change and drive the inner state of the sales screen through one thin object.
 * Field accessors return references, so a value assigned through them lands on the live screen,
 * and the operations hand back the state's own task for the test to await. A test shows the screen
 * or calls batDau, waits in choSanSang until the start-up reads have landed, and only then changes
 * the state, or those reads would overwrite its values. The free functions at the end wrap that
 * wait, and a whole payment through the dialog, for builds that have Qt Test.
 */
#pragma once
// The tests' view of the sales screen's state: its fields and operations by name.
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "lan/noi_lan_ban.h"
#include "order/ban_mo.h"
#include "order/don_tu_xa.h"
#include "payment/so_lieu_ca.h"
#include "payment/thu_ban.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/pos_screen_view.h"
#include "screens/pos_screen/pos_than_chi_view.h"
#include "screens/pos_screen/tab_san_pham_view.h"
#include "screens/pos_screen/tim_hoa_don_view.h"
#include "services/toan_cuc.h"

// Keeps nothing but a reference to the state, so copies are cheap and all see the same screen;
// vpTraQuaHop counts on this when it takes one by value. The state has to outlive every copy,
// including those held by a task still running.
class PosScreenThu {
 public:
  // Follows screen->state() at once, so the screen must already have its state when the view is
  // made.
  explicit PosScreenThu(PosScreen* screen) : s_(*screen->state()) {}
  explicit PosScreenThu(PosScreenState& s) : s_(s) {}

// Makes an accessor with the same name as the field. The auto& return keeps it assignable:
// t.tabHienTai() = 2 writes into the state itself, not a copy. The macro can only reach direct
// members of s_, so fields that sit in kho_, chonMon_, timHd_ or donTuXa have their accessors
// written out by hand. It is undefined after the last use to keep the name out of the including
// tests.
#define VP_THU(name) \
  auto& name() { return s_.name; }
  VP_THU(banHienTai)
  VP_THU(tabHienTai)
  VP_THU(caiDatQuan)
  VP_THU(mauPhieuBep)
  VP_THU(catalogBan)
  VP_THU(dangTaiMon)
  VP_THU(coMang)
  VP_THU(dsKhuyenMai)
  VP_THU(dsTinhGio)
  VP_THU(nhomYeuThich)
  VP_THU(banNhanh)
  VP_THU(timerDay)
  VP_THU(timerLuu)
  VP_THU(timerGio)
  VP_THU(timerDonWeb)
  VP_THU(timerChuong)
  VP_THU(timerKeoVe)
  auto& timerKho() { return s_.kho_.timerKho; }
  VP_THU(timerAnh)
  auto& tuNgayHd() { return s_.timHd_.tuNgayHd; }
  VP_THU(tabTruoc)
  VP_THU(dangKhoa)
  VP_THU(soChuaLen)
  VP_THU(hoaDonTrongCa)
  VP_THU(bep)
  VP_THU(ttBep)
  VP_THU(banTtBep)
  VP_THU(tuKhoa)
  VP_THU(nhomDangChon)
  VP_THU(soDoBan)
  auto& tonKho() { return s_.kho_.tonKho; }
  auto& chuaLenTheoMon() { return s_.kho_.chuaLenTheoMon; }
  auto& boQuetMa() { return s_.chonMon_.boQuetMa; }
  VP_THU(banBamCuoi)
  VP_THU(lucBamBan)
  VP_THU(khuDangChon)
  VP_THU(daMoCa)
  VP_THU(tienDauCa)
  auto& ketQuaTimHd() { return s_.timHd_.ketQuaTimHd; }
  // A reference into timHd_, as with its neighbours, so a test can set the search's state by hand
  // as well as read it.
  auto& dangTimHd() { return s_.timHd_.dangTimHd; }
  auto& loiTimHd() { return s_.timHd_.loiTimHd; }
  auto& denNgayHd() { return s_.timHd_.denNgayHd; }
  auto& daChonNgayHd() { return s_.timHd_.daChonNgayHd; }
  auto& lanTimHd() { return s_.timHd_.lanTimHd; }
  auto& hdDangXem() { return s_.timHd_.hdDangXem; }
  auto& timerTimHd() { return s_.timHd_.timerTimHd; }
  auto& timHdCtrl() { return s_.timHd_.timHdCtrl; }
  VP_THU(ttBill)
  VP_THU(banTtBill)
  VP_THU(mauHoaDon)
  VP_THU(cocTrongCa)
  VP_THU(chiMucKhach_)
  VP_THU(luotCoc)
  VP_THU(timCtrl)
  VP_THU(thuVien)
  VP_THU(nhomSpDangXem)
  VP_THU(vuaThanhToan)
  VP_THU(thoatApp_)
  VP_THU(dangXemThongBao)
  auto& donWeb() { return s_.donTuXa->donWeb; }
  // Goes through donTuXa without checking it, like the other accessors of that object, so it must
  // be set before any of them is called.
  bool dangChapNhan(qint64 id) { return s_.donTuXa->dangChapNhan(id); }
  bool coDangChapNhan() { return s_.donTuXa->coDangChapNhan(); }
  bool dangNhan(qint64 id) { return s_.donTuXa->dangNhan(id); }
  // Read-only, unlike donWeb: a test can look at this collection but has to change it through the
  // operations.
  const auto& donDangNhan_() { return s_.donTuXa->donDangNhan(); }
  bool daGiu(qint64 id) { return s_.donTuXa->daGiu(id); }
  bool soDoDaNap_() { return s_.donTuXa->soDoDaNap(); }
  VP_THU(banDaNap_)
  auto& sig() { return s_.donTuXa->sig; }
  auto& sigM() { return s_.donTuXa->sigM; }
  VP_THU(sigMDaKeo)
  VP_THU(lucKeoWeb)
  auto& lanNapMon() { return s_.lanNapMon_; }
  auto& gioMayChu() { return s_.donTuXa->gioMayChu; }
  auto& gioMayLucKeo() { return s_.donTuXa->gioMayLucKeo; }
  VP_THU(dsPhongDangO)
  VP_THU(stayCanMo)
  VP_THU(locTrangThai)
  VP_THU(xemTatCa)
  VP_THU(batDauPhien)
  VP_THU(dangDoiDiem_)
#undef VP_THU
  QCoro::Task<> pollWebOrders() { return s_.pollWebOrders(); }
  // Not a coroutine itself, and neither are the other forwarders that return a task: they pass on
  // the state's task, so no extra frame or suspension comes between the test and the code it
  // drives.
  QCoro::Task<> ngheChuong() { return s_.ngheChuong(); }
  QCoro::Task<> nhipKeoVe() { return s_.nhipKeoVe(); }
  QCoro::Task<> acceptWebOrder(Json rec) { return s_.acceptWebOrder(std::move(rec)); }
  QCoro::Task<> tiepDonDangNhan() { return s_.tiepDonDangNhan(); }
  QCoro::Task<> rejectWebOrder(Json rec) { return s_.rejectWebOrder(std::move(rec)); }
  void moTab(int tab) { s_.moTab(tab); }
  void veDonCho() { s_.veDonCho(); }
  // The flat layout.
  ThanChiView* tc() const { return s_.v_ ? s_.v_->tc : nullptr; }
  // Null while the state has no view; tc() above makes the same check before it looks inside.
  PosScreenState::View* v() const { return s_.v_; }
  ban_do::TtBan tcTrangThai(qint64 ban, bool loiBep = true) const { return s_.tcTrangThai(ban, loiBep); }
  QList<qint64> tcBanHien() const { return s_.tcBanHien(); }
  void tcVeSoDo(qint64 ban) { s_.tcVeSoDo(ban); }
  void tcSangThucDon(qint64 ban) { s_.tcSangThucDon(ban); }
  QCoro::Task<> guiChuaLen() { return s_.guiChuaLen(); }
  // The arguments are taken by value and moved on, so the caller's strings and dates need not live
  // until the task ends.
  QCoro::Task<> nhanCoc(qint64 ban, QString cach, QDateTime hen, QString ten, std::optional<QString> id, double tien,
                        std::optional<qint64> khach) {
    return s_.nhanCoc(ban, std::move(cach), std::move(hen), std::move(ten), std::move(id), tien, khach);
  }
  QCoro::Task<> dongCoc(qint64 ban, CocBan coc, QString action) { return s_.dongCoc(ban, std::move(coc), std::move(action)); }
  QCoro::Task<> napCoc() { return s_.napCoc(); }
  QCoro::Task<std::optional<QString>> nhapTienCoc(QString t) { return s_.nhapTienCoc(std::move(t)); }
  QCoro::Task<> changeTable() { return s_.changeTable(); }
  QCoro::Task<> joinTable() { return s_.joinTable(); }
  void toggleServing() { s_.toggleServing(); }
  QCoro::Task<> napKhach() { return s_.napKhach(); }
  void veKhach() { s_.veKhach(); }
  void veLai() { s_.veLai(); }
  void veBan(qint64 so) { s_.veBan(so); }
  QCoro::Task<> addCustomer() { return s_.addCustomer(); }
  QCoro::Task<> addCategory() { return s_.addCategory(); }
  CacBan& cac() { return s_.cac(); }
  // A value worked out at the time of the call; call it again after a change, whereas the
  // reference from cac() follows the live tables.
  DauVaoTong dauVaoTong(qint64 ban) const { return s_.dauVaoTong(ban); }
  // May be null, and stays owned by the state; banMo() below gives a reference instead and so
  // needs its object to exist.
  NoiLanBan* noiLan() { return s_.noiLan.get(); }
  BanMo& banMo() { return *s_.banMo; }
  QCoro::Task<> moBanMoi(qint64 ban, qint64 khach = 1, QString khachHang = QStringLiteral("Walk-in")) {
    return s_.moBanMoi(ban, khach, std::move(khachHang));
  }
  void chonBan(qint64 ban) { s_.chonBan(ban); }
  // Without a number the empty optional goes through as it is, and the state decides which table
  // is meant.
  QCoro::Task<> luuBan(std::optional<qint64> ban = std::nullopt) { return s_.luuBan(ban); }
  QCoro::Task<> syncNow() { return s_.syncNow(); }
  QCoro::Task<> caiDongBo() { return s_.caiDongBo(); }
  QCoro::Task<> statistics() { return s_.statistics(); }
  QCoro::Task<> capNhatChuaLen() { return s_.capNhatChuaLen(); }
  QCoro::Task<> nhipDaySau() { return s_.nhipDaySau(); }
  QCoro::Task<QList<DongTrangThai>> soLieuDongBo() { return s_.soLieuDongBo(); }
  QCoro::Task<> onSetting(QString key) { return s_.onSetting(std::move(key)); }
  QCoro::Task<> moMenuCaiDat() { return s_.moMenuCaiDat(); }
  QCoro::Task<> openPrinterSetting() { return s_.openPrinterSetting(); }
  luu_mau::VaoCaiDatMayIn vaoCaiDatMayIn() { return s_.vaoCaiDatMayIn(); }
  bool hien() const { return s_.hien(); }
  // Shown, its catalog read and the store settings read from disk once (or found unreadable):
  // what a test waits for before it changes the state, since the start-up's read of the settings
  // lands when it lands and puts what it read over the state (the catalog's favourites, the
  // current table, the store settings, the floor plan).
  bool sanSang() const { return s_.hien() && !s_.dangTaiMon && (s_.donTuXa->soDoDaNap() || !app::db()); }
  [[nodiscard]] bool choSanSang(int ms = 20000) const {
    // One deadline for the whole wait, not for each turn. Readiness is tested before the deadline,
    // so a screen that is already ready gives true even with ms = 0.
    const QDeadlineTimer han(ms);
    while (!sanSang()) {
      if (han.hasExpired()) return false;
      // The start-up reads finish on this thread's event loop, so a plain sleep would hold them up
      // forever. Each turn runs the loop for about 10 ms and then tests again; the timer
      // guarantees the loop quits even when nothing else happens.
      QEventLoop loop;
      QTimer::singleShot(10, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return true;
  }
  // The set-up without showing the screen (showing may run queued events first).
  void batDau() { s_.batDau(); }
  void capNhat(const std::function<void()>& f) { s_.capNhat(f); }
  void nhipGio() { s_.nhipGio(); }
  QCoro::Task<> log(QString action, nhat_ky_don::ChiTiet ct = {}) { return s_.log(std::move(action), std::move(ct)); }
  void logKhongCho(QString action, nhat_ky_don::ChiTiet ct = {}) { s_.logKhongCho(std::move(action), std::move(ct)); }
  QCoro::Task<bool> choPhep(bool ok, QString viec) { return s_.choPhep(ok, std::move(viec)); }
  QCoro::Task<bool> hoiMatKhauDuyet(QString bam, QString viec) { return s_.hoiMatKhauDuyet(std::move(bam), std::move(viec)); }
  QCoro::Task<std::optional<bool>> dialog(QString t, std::function<QWidget*()> c) { return s_.dialog(std::move(t), std::move(c)); }
  QCoro::Task<> info(QString t, QString m) { return s_.info(std::move(t), std::move(m)); }
  QCoro::Task<> napCauHinhTuDia() { return s_.napCauHinhTuDia(); }
  QCoro::Task<> loadReal() { return s_.loadReal(); }
  QCoro::Task<> keoThayDoiTuWeb() { return s_.keoThayDoiTuWeb(); }
  QCoro::Task<> khoaMay() { return s_.khoaMay(); }
  QCoro::Task<> printKitchen(std::optional<qint64> ban = std::nullopt) { return s_.printKitchen(ban); }
  PrintBtnState kitchTt() const { return s_.kitchTt(); }
  void baoHuyBep(qint64 ban, const CartLine& line, qint64 sl) { s_.baoHuyBep(ban, line, sl); }
  void snack(const QString& t) { s_.snack(t); }
  QCoro::Task<> pay(int chia = 1, bool ghiNo = false) { return s_.pay(chia, ghiNo); }
  QCoro::Task<> chiaDeu() { return s_.chiaDeu(); }
  QCoro::Task<> ghiNoNhanh() { return s_.ghiNoNhanh(); }
  QCoro::Task<> splitBill() { return s_.splitBill(); }
  QCoro::Task<bool> kiemLuatHoaDon(bool ghiNo) { return s_.kiemLuatHoaDon(ghiNo); }
  QCoro::Task<std::optional<Customer>> pickCustomer() { return s_.pickCustomer(); }
  // Only declared here, as is mauTin: their bodies call into the message bar's class, whose header
  // is included after this class.
  QString tinNhan() const;
  QColor mauTin() const;  // the call bar's ground
  double rongPhai() const { return s_.rongPhai(); }
  bool add(ProdPtr p) { return s_.add(std::move(p)); }
  // The widget pointers here are borrowed from the state. Test them for null before use, and fetch
  // them again after anything that may rebuild the layout.
  KhuDonHang* khuDon() const { return s_.khuDon_; }
  LuoiMon* luoiMon() const { return s_.luoiMon_; }
  LuoiBan* luoiBan() const { return s_.luoiBan_; }
  ThanhDonQuay* thanhQuay() const { return s_.thanhQuay_; }
  QCoro::Task<> bamBanDangMo(qint64 b) { return s_.bamBanDangMo(b); }
  bool phim(QKeyEvent* e) { return s_.phimQuetSuKien(e); }
  QCoro::Task<> xoaMonCoHoi(CartLine l) { return s_.xoaMonCoHoi(std::move(l)); }
  QCoro::Task<> deleteOrder() { return s_.deleteOrder(); }
  QCoro::Task<> editLine(CartLine l) { return s_.editLine(std::move(l)); }
  QCoro::Task<> suaGiamDong(CartLine l) { return s_.suaGiamDong(std::move(l)); }
  QCoro::Task<> editDiscount() { return s_.editDiscount(); }
  QCoro::Task<> editVat() { return s_.editVat(); }
  QCoro::Task<> editSurcharge() { return s_.editSurcharge(); }
  QCoro::Task<> editOrderNote() { return s_.editOrderNote(); }
  QCoro::Task<> doiKm() { return s_.doiKm(); }
  QCoro::Task<> doiDiem() { return s_.doiDiem(); }
  QCoro::Task<> giaiQuyetDiem() { return s_.giaiQuyetDiem(); }
  PosScreenState::ChuKy& chuKy() { return s_.chuKy_; }
  QCoro::Task<> printBill() { return s_.printBill(); }
  HoaDonThu hoaDonThuBan() { return s_.hoaDonThuBan(); }
  QCoro::Task<> printBillSauThu(BillSauThu bill) { return s_.printBillSauThu(std::move(bill)); }
  QCoro::Task<> openTableDialog(qint64 ban, int theBanDau = 0) { return s_.openTableDialog(ban, theBanDau); }
  void bamBan(qint64 ban) { s_.bamBan(ban); }
  QCoro::Task<> taiHoaDon() { return s_.taiHoaDon(); }
  QCoro::Task<> chonNgayHd(bool tu) { return s_.chonNgayHd(tu); }
  QCoro::Task<> xemHoaDon(Json row) { return s_.xemHoaDon(std::move(row)); }
  QCoro::Task<> inLaiHoaDon(Json ref) { return s_.inLaiHoaDon(std::move(ref)); }
  QCoro::Task<> returnGoods() { return s_.returnGoods(); }
  QCoro::Task<> quickAccess() { return s_.quickAccess(); }
  TimHoaDonView* timHd() const { return s_.timHd_.timHdView_; }
  TabSanPhamView* tabSp() const { return s_.tabSp_; }
  void bamDongSp(ProdPtr p) { s_.bamDongSp(std::move(p)); }
  QCoro::Task<> suaYeuThich() { return s_.suaYeuThich(); }
  QCoro::Task<> suaSoDoBan() { return s_.suaSoDoBan(); }
  QCoro::Task<> endSession() { return s_.endSession(); }
  QCoro::Task<> moCa() { return s_.moCa(); }
  void themCocCa(QString cach, double tien, QString id = {}) { s_.themCocCa(std::move(cach), tien, std::move(id)); }
  QCoro::Task<> ghiTienCa(TienCa m) { return s_.ghiTienCa(std::move(m)); }
  SoLieuCa soLieuCa() const { return s_.soLieuCa(); }
  // The session's invoice sums made from these summaries (a sale per code, in their order).
  void datHoaDonCa(const QList<Json>& muc) {
    // Built apart and assigned at the end, so the previous sums are replaced, not added to.
    TongHoaDonCa t;
    QList<Json> ban;
    for (const Json& e : muc) {
      // Compares with the first row of the open group, so only neighbouring rows with equal codes
      // are joined: codes A, A, B, A give three sales, [A, A], [B] and [A]. Rows without a code
      // compare as null and join each other.
      if (!ban.isEmpty() && ban.first().value("code", Json()) != e.value("code", Json())) {
        t.themBan(ban);
        ban.clear();
      }
      ban << e;
    }
    // The loop closes a group only when the next code differs, so the last one is still open here.
    // With an empty list nothing is added and the session ends up with fresh, empty sums.
    if (!ban.isEmpty()) t.themBan(ban);
    s_.hoaDonTrongCa = t;
  }
  QCoro::Task<> choCa() { return s_.choCa(); }
  QCoro::Task<> gopCa() { return s_.gopCa(); }
  void themBanCa(const QList<Json>& muc) { s_.themBanCa(muc); }
  static constexpr int kGopCa = PosScreenState::kGopCa;
  auto& loiDocCa() { return s_.loiDocCa_; }
  // The shift kept on disk taken up, the journal's sales the store file lacks with it.
  bool daNapCa() const { return s_.caDu_ && s_.caDu_->future().isFinished(); }
  auto& caDen() { return s_.caDen_; }
  // The sums kept on disk are being brought up to date.
  bool dangGopCa() const { return s_.dangGopCa_; }
  QCoro::Task<> batTatManKhach() { return s_.batTatManKhach(); }
  QCoro::Task<> openKeyboard() { return s_.openKeyboard(); }
  Json anhChoKhach() const { return s_.anhChoKhach(); }
  QCoro::Task<> keoThongBao() { return s_.keoThongBao(); }
  // Needs no screen. It returns a reference to the default itself, so a test that changes it
  // should put the old values back, or later screens may start from them.
  static PosScreenState::ChuKy& macDinh() { return PosScreenState::chuKyMacDinh(); }

 private:
  PosScreenState& s_;
};

#include "screens/pos_screen/thanh_tin.h"
// Empty while no message bar has been made, so a test can ask at any time; mauTin answers with an
// invalid colour in that case.
inline QString PosScreenThu::tinNhan() const { return s_.thanhTin_ ? s_.thanhTin_->dangHien() : QString(); }
inline QColor PosScreenThu::mauTin() const { return s_.thanhTin_ ? s_.thanhTin_->nen() : QColor(); }

// For the tests' windows of the sales screen, after it is shown: waits until it is ready
// (PosScreenThu::sanSang) and fails the test when it does not get there in time. (The
// benchmarks use the view above too and build without Qt Test.)
#if __has_include(<QTest>)
#include <QTest>
// qFail records the failure but does not leave the test function, so the caller has to test the
// result and return by itself.
inline bool vpChoManHinhBan(PosScreen* screen, int ms = 20000) {
  if (PosScreenThu(screen).choSanSang(ms)) return true;
  // The file and line reported are those of this helper, not of the test that called it.
  QTest::qFail("the sales screen did not get ready (its catalog and store settings read)", __FILE__, __LINE__);
  return false;
}

#include <memory>

#include "base/chay_nen.h"
#include "screens/payment/hop_thanh_toan.h"
// Pays the current table through the payment dialog as shown in cuaSo, confirmed with Enter
// (cash, the amount due); whether the dialog came and the payment ended in time.
inline bool vpTraQuaHop(PosScreenThu t, QWidget& cuaSo) {
  // On the heap and shared with the task: if this function gives up early, the payment may still
  // end later and must have somewhere valid to write.
  auto xong = std::make_shared<bool>(false);
  // Started without awaiting, since pay() waits for the dialog that is answered further down. The
  // lambda captures nothing on purpose: parameters are copied into the coroutine's frame, while
  // captures would be gone with the temporary lambda at the first suspension.
  app::chayNen([](PosScreenThu t, std::shared_ptr<bool> xong) -> QCoro::Task<> {
    co_await t.pay();
    *xong = true;
  }(t, xong));
  HopThanhToan* h = nullptr;
  // Looks for the dialog among the descendants of cuaSo, so that must be the window it opens in.
  // qWaitFor keeps the event loop running, which lets the task get as far as showing it.
  if (!QTest::qWaitFor([&] { return (h = cuaSo.findChild<HopThanhToan*>()) != nullptr; })) return false;
  h->traBangEnter();
  // The flag is set only when pay() returns normally; if it throws, the wait runs out and the
  // result is false.
  return QTest::qWaitFor([&] { return *xong; });
}
#endif
