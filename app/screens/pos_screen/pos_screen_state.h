#pragma once
// The sales screen's one state object: the open orders of every table, the store configuration
// it applies, the catalog as shown, the rules in force and the timers that keep the till in step.
// The computing is done by the UI-free units (order/man_hinh_ban, order/catalog,
// services/nhat_ky_don, services/duyet_quan_ly, ...). The files of this folder are of three kinds:
// - the operations of the state: pos_screen_state.cpp (life cycle, change of state) and the
//   feature files pos_screen_*.cpp, each with a section below that holds its methods and the
//   fields only it uses;
// - the flat layout, drawn over this state: pos_than_chi.cpp, pos_than_chi_don.cpp and
//   pos_than_chi_khung.cpp (its widgets: pos_than_chi_view.h, pos_than_chi_o, pos_than_chi_phan);
// - widgets that know nothing of the state: pos_screen.cpp (the screen), chon_mon, dai_tab,
//   don_cho_view, phan_tu, so_nhay, tab_san_pham_view, thanh_tin, tim_hoa_don_view
//   (pos_screen_view.h: the widgets a redraw brings in line).
// The fields that several files read or change stand in one section at the top of the private
// part. A feature that owns its fields keeps them in a struct of its own, one member of this
// state: TimHd (invoice search), Kho (stock) and ChonMon (picking) in their sections here,
// ThanhToanMay and DonChoView in their files. The kitchen and the remote orders are UI-free units
// (kitchen/bep_ban, order/don_tu_xa) that reach the screen only through an owner interface, made
// here by ChuBepManHinh (pos_screen_bep.cpp) and ChuDonTuXaManHinh (pos_screen_don_web.cpp); the
// state's methods of those sections delegate to them. The bill and kitchen templates and the
// template library are kept as their stored JSON text, read with MauHoaDon::tuJson and
// ThuVienMau::tuJson where they are used.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPromise>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "kitchen/nut_in.h"
#include "print/luu_mau.h"
#include "hotel/phong_khach_san.h"
#include "order/ban_json.h"
#include "order/bo_quet_ma.h"
#include "order/so_lieu_dong_bo.h"
#include "order/cart_line.h"
#include "order/catalog.h"
#include "order/coc_ban.h"
#include "payment/so_lieu_ca.h"
#include "payment/viec_coc.h"
#include "order/tim_khach.h"
#include "order/khu_don.h"
#include "order/khuyen_mai.h"
#include "order/nhom_yeu_thich.h"
#include "order/so_do_ban.h"
#include "order/than_chi.h"
#include "order/tim_mon.h"
#include "order/xoa_mon.h"
#include "order/ton_kho_pos.h"
#include "order/tinh_gio.h"
#include "services/cai_dat_quan.h"
#include "payment/tra_hang_cho.h"
#include "services/nhat_ky_don.h"

namespace csdl_hong {
struct DungLai;
}
class BanMo;
struct CaTuSoDen;
namespace diem_khach {
struct BanDiem;
struct DiemKhach;
}
class BepBan;
class DonTuXa;
class ChanDuyet;
class HenGio;
class ManHinhPhong;
class KhuDonHang;
class LuoiBan;
class LuoiMon;
struct OBanHien;
class QKeyEvent;
class TabNhom;
class ThanhDonQuay;
class ManHinhKhoa;
class NoiLanBan;
class Notifier;
class NutBam;
class PosScreen;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QWidget;
class Text;
class SoNhay;
class ThanhTin;
class TimHoaDonView;
class TabSanPhamView;
class DanhMucSp;
class DaiTab;
class Session;
struct BillSauThu;
struct BanThu;
struct ManHinhThu;
struct DauVaoTong;
struct KhachNo;
struct Customer;
struct SoLieuCa;
struct ThanChiView;
struct TongDon;

// PrintBtnState, the state of a print button: order/khu_don.h.

class PosScreenState : public QObject {
  Q_OBJECT
  friend class PosScreen;
  friend class PosScreenThu;  // the tests' view of the state
  friend class ChuBepManHinh;  // the kitchen's view of the tables
  friend class ChuDonTuXaManHinh;  // the remote orders' view of the tables
  friend struct HopMoBanDung;  // the open-table dialog's builders (pos_screen_mo_ban.cpp)

 public:
  // Periods of the timers in milliseconds; a test shortens them before the set-up runs.
  struct ChuKy {
    int donWeb = 120'000;  // web-order poll
    int chuong = 2'000;    // order-signal check
    int keoVe = 60'000;    // 60 s tick
    int kho = 3'000;       // stock-signal check
    int gio = 30'000;      // time-billing tick
    int lan = 1'000;       // store-LAN tick
    int luu = 400;         // debounce of the save of open tables
    int anh = 1'000;       // redraw after new pictures
    int giay = 1'000;      // one second of "sync_interval"
    int tinNhan = 2'000;   // the message bar
    int tinLau = 8'000;    // a notice of the message bar (baoLau)
    int nutVe = 2'000;     // a printed bill's button back to idle
    int timHd = 450;       // debounce of the invoice search box
    int diemHoi = 8'000;   // the points enquiry's time limit
    int diemDoi = 10'000;  // the redemption's and the give-back's time limit
    int thuNhan = 1'000;   // the take's first retry wait (then twice, four times that)
    int goi = 10'000;      // the bill and staff call bar
    int baoDia = 120'000;  // a disk that cannot be written told again at most this often
    int yenDia = 30'000;   // a disk said to take writes again once it refused none for this long
    int traBoNho = 2'000;  // freed memory handed back after a catalog load
  };
  // The periods new screens start with.
  static ChuKy& chuKyMacDinh();

  explicit PosScreenState(PosScreen* screen);
  ~PosScreenState() override;

 signals:
  // The debounced save of the current table ran (after the last change of state).
  void daLuuBan(qint64 ban);
  // The screen was redrawn from the state.
  void daVe();

 private:
  // ==== Shared state: read or changed by several of the files below ==========================
  // The frame's own parts.
  PosScreen* screen_;
  ChuKy chuKy_;
  ChanDuyet& chanDuyet_;
  bool daBatDau_ = false;
  bool hien_ = false;
  // Until the restore of the open tables has ended, saves wait (a save of a table not yet
  // restored would delete its row): the tables changed meanwhile.
  bool banDaNap_ = false;
  QSet<qint64> luuCho_;
  QMetaObject::Connection ngheAnh_;
  QPointer<ManHinhKhoa> manKhoa_;
  ThanhTin* thanhTin_ = nullptr;
  QWidget* khuPhong_ = nullptr;
  // The widgets the redraw updates.
  struct View;
  View* v_ = nullptr;
  // The count of catalogs put in force, and the picking and order widgets other files reach.
  quint64 lanChiMuc_ = 0;
  QPointer<LuoiMon> luoiMon_;
  QPointer<QStackedWidget> khungMon_;
  QPointer<QWidget> oTienDo_;
  QPointer<LuoiBan> luoiBan_;
  QPointer<ThanhDonQuay> thanhQuay_;
  QPointer<QTimer> henMoBan_;  // quick-table mode: the open-table dialog waits for a double tap
  QPointer<QStackedWidget> trongSp_;   // its empty-catalog panel: missing, or downloading

  // The screen's data.
  SoDoBan soDoBan = SoDoBan::macDinh();
  std::optional<QString> mauHoaDon;     // the bill template's text, on the store's paper
  std::optional<QString> mauPhieuBep;   // the kitchen template's text
  // Raised when an editor puts its stored result in force: a load from disk that read before it
  // applies nothing and reads again.
  int lanSuaCauHinh = 0;
  std::optional<QString> thuVien;       // the template library's text
  CaiDatQuan caiDatQuan;
  NhomYeuThich nhomYeuThich;
  // dsNhom, catalog, monTheoNhom, dsNhomHang, theoMaVach and dsNhomYeuThich: in catalogBan.
  int khuDangChon = 0;
  int nhomDangChon = 0;
  qint64 banHienTai = 1;
  bool xemTatCa = false;
  int tabHienTai = 1;
  QString tuKhoa;
  QPointer<QLineEdit> timCtrl;          // the search box (its text and its focus)
  PrintBtnState ttBill = PrintBtnState::idle;
  std::optional<qint64> banTtBill;
  // The open orders of every table (linesTheoBan, codeTheoBan, uuidTheoBan, discTheoBan,
  // discAmtTheoBan, customerTheoBan, khachIdTheoBan, khachNhomTheoBan, banKmOff, diemTheoBan,
  // cocTheoBan, surchargeTheoBan, vatTheoBan, noteTheoBan, guestsTheoBan, openedAtTheoBan,
  // nvTheoBan, banServing, banDaInBill, lanInTheoBan, tongInTheoBan, banChuaDay, nguonTheoMa),
  // the booked set and times (banDatTruoc, henLucTheoBan) and the order counter (soDonMax): in
  // banMo->cac, one table per DonBan. banDangDay, loiDay and the snapshot's anhBanCuoi,
  // lucAnhBan, dangDayAnhBan and dayAnhBanLai: in banMo.
  BanMo* banMo = nullptr;
  QList<KhuyenMai> dsKhuyenMai;
  // The drawer's movements of the session that are not sales (table deposits, refunds of
  // returns, the hotel's payments), and the sums of its invoice summaries (never the list).
  using TienCoc = TienCa;
  QList<TienCa> cocTrongCa;
  TongHoaDonCa hoaDonTrongCa;
  std::optional<DsPhongDangO> dsPhongDangO;
  DsTinhGio dsTinhGio;
  QTimer* timerDonWeb = nullptr;
  QTimer* timerChuong = nullptr;
  QTimer* timerDay = nullptr;
  Catalog catalogBan;                   // catalog, dsNhom, monTheoNhom, dsNhomHang, theoMaVach
  bool dangTaiMon = true;
  QTimer* timerGio = nullptr;
  QTimer* timerKeoVe = nullptr;
  int soChuaLen = 0;
  // Sales the back end refused (they stay in the outbox until mended), and the first reason.
  qint64 hoaDonTuChoi = 0;
  QString lyDoTuChoi;
  QTimer* timerLuu = nullptr;
  bool banNhanh = false;
  bool coMang = true;
  // While the back end is not reached: something other than it answered (a Wi-Fi sign-in page),
  // not silence. The band and the lamp say which.
  bool traLoiLa = false;
  // bepLoiTheoBan, baoBepCho, chuoiInBep, dangHopBepHong, banBepLoiCho: in bep (BepBan).
  // lan, dongBo, the tick's count and running flag, boQuaMayChu and the notice queue: in noiLan.
  std::shared_ptr<NoiLanBan> noiLan;
  QTimer* timerAnh = nullptr;
  bool daMoCa = false;
  double tienDauCa = 0.0;
  std::optional<qint64> banXemTruoc;
  std::optional<ban_do::TtBan> locTrangThai;  // the flat table map's status filter (none: all)
  // huyBepTheoBan, timerHuyBep: in bep (BepBan); one delay per table under "huy_bep.<table>" in
  // HenGio::chung (it outlives us).
  Notifier* lamMoiPhong = nullptr;
  QPointer<QScrollArea> cuonKhu;
  double rongLuoiBan = 0.0;
  QPointer<QWidget> khoaMenu;
  std::optional<std::pair<QDateTime, QString>> vuaThanhToan;
  // dangDayBaoBep: in bep (BepBan).

  // ---- Life cycle (pos_screen_state.cpp; the set-up, batDau: pos_screen_setup.cpp) --------
  // Set-up: once, when the screen is first shown.
  void batDau();
  // Tear-down: once, when the screen is removed (also from the destructor).
  void ketThuc();
  // From the end of the set-up until the tear-down begins.
  bool hien() const { return hien_; }
  // The change of state: runs the update, redraws, then schedules the save of open tables.
  void capNhat(const std::function<void()>& update);
  // The plain redraw, which schedules no save (pictures, the time-billing tick).
  void veLai();
  // The redraw after a change of table so alone (another terminal's): its tile and the map's
  // status counts, the order panel left as it is; the plain redraw when so is on screen or what
  // the map shows may change with it (a status filter, the counter strip, a layout to make).
  void veBan(qint64 so);
  QWidget* ngu() const;  // the screen, as the context of dialogs
  Session* phien() const;
  HenGio& henNen_;
  bool daKetThuc_ = false;

  // ---- Set-up and loaders (pos_screen_setup.cpp) -------------------------------------------
  QCoro::Task<> loadReal();
  // The first catalog read, started as the screen is made (while its frame is built) and taken
  // by the first load when no catalog write was asked for meanwhile.
  void napMonSom();
  struct NapSom;
  std::shared_ptr<NapSom> napSom_;
  void apDungYeuThich();
  QCoro::Task<> napCauHinhQuan();
  QCoro::Task<> napCauHinhTuDia();
  QCoro::Task<> apLogoQuan(std::optional<QString>& mau);  // mau: the stored bill template text
  QCoro::Task<> napGiaoDien();
  QCoro::Task<> napPhongKs();
  QCoro::Task<> taiPhongKs();
  // The check-outs kept on disk: the open ones sent again, the done ones told and their
  // invoice printed (the start; each time the rooms in use are read).
  QCoro::Task<> giaiQuyetTraPhong();
  bool dangGiaiTraPhong_ = false;
  bool daBaoTraPhongCho_ = false;  // the open ones were told once
  bool giaiTraLai_ = false;        // asked again while it ran
  bool daNoiTraPhong_ = false;     // listening for this store's check-outs that end later
  // The other hotel writes kept on disk (check-ins, folio payments and edits, moves, booking
  // actions): the open ones sent again, every outcome of one whose screen went told once (the
  // start, each time the rooms in use are read, and when one of this store's ends).
  QCoro::Task<> giaiQuyetGhiPhong();
  bool dangGiaiGhiPhong_ = false;
  bool giaiGhiLai_ = false;          // asked again while it ran
  QSet<QString> daBaoGhiCho_;        // the open ones told
  bool daNoiGhiPhong_ = false;       // listening for this store's writes that end later
  void veFolio();  // the room bill panel of the picked stay
  void taiLaiFolio();  // the open room bill loaded again, once it has been shown
  QCoro::Task<> napTyGia();
  QCoro::Task<> napTinhGio();
  QCoro::Task<> napKhuyenMai();
  QCoro::Task<> napBanDangMo();
  QCoro::Task<> napCoc();
  QCoro::Task<> batDauLan();
  // The store LAN's side of the screen (pos_screen_lan.cpp): made with the open tables, stopped
  // by the tear-down; connected to a store server; this terminal pushes its own drafts; a
  // table's JSON for the LAN; the LAN lamp of the top bar.
  void taoNoiLan();
  void dungLan();
  bool noiQuan() const;
  bool tuDayMay() const;
  std::optional<Json> docBanLan(qint64 ban) const;
  QWidget* denLan();
  QCoro::Task<> moMayChuQuan();
  // What the tablet service of the store server asks (pos_screen_lan.cpp): the menu built from
  // the catalog in memory, the floor plan of the layout, and the kitchen print of lines a tablet
  // has just sent (none: printed; else the short error text for the tablet).
  QCoro::Task<QList<Json>> thucDonTablet() const;
  // The tablet menu of the catalog and quick notes it was made from, made on a pool thread and
  // handed out again until either changes.
  struct ThucDonTablet;
  mutable std::shared_ptr<ThucDonTablet> thucDonTablet_;
  Json soDoTablet() const;
  QCoro::Task<std::optional<QString>> inBepChoTablet(qint64 ban, QStringList uids, QString nhanVien);
  QCoro::Task<> napBepLoi();
  QCoro::Task<> napTonKho();
  QCoro::Task<> keoTon();
  QCoro::Task<> autoSyncOnStartup();
  QCoro::Task<> ngheChuongKho();
  QCoro::Task<> nhipDaySau();
  QCoro::Task<> nhipKeoVe();
  QCoro::Task<> capNhatChuaLen();
  QCoro::Task<> keoThongBao();
  QCoro::Task<> luuBan(std::optional<qint64> ban = std::nullopt);
  void coAnhMoi();
  void nhipGio();
  void henDaySau(int giay);
  void henLuu();
  void hamNongHopThoai();
  void phimQuet();
  void moTimer(QTimer*& timer, int ms, bool lap, void (PosScreenState::*chay)());
  void dungTimer(QTimer*& timer);
  bool dangXemThongBao = false;
  quint64 lanNapMon_ = 0, lanApMon_ = 0;  // catalog loads started, and the latest put in force
  bool monLoi_ = false;                    // the last catalog load read none (it failed)
  // The redraw under way changes only widgets that repaint themselves (the grid's model, the
  // tab strips, the panels shown): the classic layout then leaves the rest of the screen as it
  // was drawn.
  bool veRieng_ = false;

  // ---- Audit record, store rules, approval, messages (pos_screen_messages.cpp) --------------
  QCoro::Task<> log(QString action, nhat_ky_don::ChiTiet chiTiet = {});
  // The same without waiting: a failure is logged at level E with the record.
  void logKhongCho(QString action, nhat_ky_don::ChiTiet chiTiet = {});
  nhat_ky_don::BoiCanh boiCanhLog() const;
  QCoro::Task<bool> choPhep(bool duocPhep, QString viec);
  QCoro::Task<bool> hoiMatKhauDuyet(QString bamMongDoi, QString viec);
  QCoro::Task<> info(QString title, QString message);
  // The confirmation dialog: true (OK), false (Cancel), none (a tap outside). The content is
  // made by the given function inside the dialog.
  QCoro::Task<std::optional<bool>> dialog(QString title, std::function<QWidget*()> content);
  void snack(const QString& text);
  // A notice of work finished from before (a start's settlements) or done on another terminal:
  // the message bar for chuKy_.tinLau, each in its turn, never replaced by the next; no tap.
  void baoLau(const QString& text);
  static QString m(double x);
  static QString soGon(double x);
  static double soHd(const Json& v);

  // ---- Classic layout (pos_screen_layout.cpp) ----------------------------------------------
  void dungManHinh();
  QWidget* bocCucKinh();
  QWidget* topBar();
  NutBam* viewTab(int tab);
  bool xemDuocTab(int tab) const;
  bool hienTab(int tab) const;
  QWidget* khongDuocXem(const QString& viec);
  QWidget* viewBody();
  void noiDungTab();
  DaiTab* tabs(std::function<QStringList()> nhan, std::function<int()> chon, std::function<void(int)> onTap);
  QWidget* thanhDuoiTrai();
  QWidget* thanhDuoiPhai();
  QWidget* dauKhuTinhTien();
  double rongPhai() const;
  NutBam* iconBtn(int icon, const QString& tooltip, std::function<void()> onTap);
  QWidget* row(const QString& label, const QString& value, bool big = false);
  QWidget* daiMatMang();
  QWidget* daiChuaVaoSo();
  QWidget* ruotOTim();
  QWidget* oTaiMon();
  QStringList tenKhu() const;
  bool laKhachSan() const;
  bool laQuay() const;
  void veBoCuc();
  int tabTruoc = -1;
  QPointer<QScrollArea> cuonNhom;
  QPointer<SoNhay> soNhayDonCho_;  // the count of waiting QR orders on the tab's chip
  // A change of the download's progress: the whole layout when the progress appears, goes or
  // changes stage; else only its figures, at most once per turn of the loop (a catalog write
  // reports every 25 rows).
  void doiTienDo();
  void veSoTienDo();
  std::optional<int> changTienDo_;  // the stage the layout was last drawn for (none: no progress)
  bool choSoTienDo_ = false;

  // ---- Open tables (pos_screen_ban.cpp): the screen's side of order/ban_mo ----------------
  // Every table's open order (banMo->cac).
  CacBan& cac() const;
  // Marks the table open: opened time (luc, else now), order uuid, staff id, each only when
  // missing.
  void moBanLuc(qint64 ban, std::optional<QDateTime> luc = std::nullopt);
  void ghiNguon(qint64 ban, const QString& nguon);
  // Opens the table now and makes it the current one on the Restaurant tab, in one rebuild
  // (which schedules its save); then writes the audit record "open_table".
  QCoro::Task<> moBanMoi(qint64 ban, qint64 khach = 1, QString khachHang = QStringLiteral("Walk-in"));
  // Makes the table the current one, in one rebuild.
  void chonBan(qint64 ban);
  QCoro::Task<> ghiBanRaDia(qint64 ban);
  QCoro::Task<> dayBanDangMo(qint64 ban);
  QCoro::Task<> dayAnhBan();
  // At start-up: the order counter raised to the mark of today's stem.
  QCoro::Task<> nangSoDonTuDia();
  // Some table has an opened time.
  bool coBanMo() const;
  void taoBanMo();
  // The development aid of pos_screen_ban_thu.cpp: the number of tables to open and change, or
  // none (the default, and always without the development back end).
  static std::optional<int> soBanThuDev();
  QCoro::Task<> banThuDev(int n);

  // ---- Sync settings, sync now, statistics (pos_screen_dong_bo.cpp) ------------------------
  QCoro::Task<> caiDongBo();
  QCoro::Task<> statistics();
  QCoro::Task<QList<DongTrangThai>> soLieuDongBo();

  // ---- The Hotel tab (pos_screen_hotel.cpp) ------------------------------------------------
  QWidget* trangKhachSan();
  QWidget* khuPhong();
  void veKhachSan();
  std::optional<qint64> stayCanMo;
  QPointer<ManHinhPhong> manHinhPhong_;  // the room board, while the Hotel tab is shown
  QWidget* trangPhong_ = nullptr;

  // ---- Terminal actions (pos_screen_actions.cpp) --------------------------------------------
  QCoro::Task<> khoaMay();
  QCoro::Task<> dangXuatCa();
  QCoro::Task<> minimize();
  QCoro::Task<> openKeyboard();
  QString maQuan() const;
  QWidget* nutDoiGiaoDien();
  QWidget* nutThanChi();
  QWidget* settingsMenu();
  QCoro::Task<> moMenuCaiDat();
  QCoro::Task<> onSetting(QString key);
  QCoro::Task<> thoat();
  std::function<void()> thoatApp_;  // the orderly quit; empty: main's dongApp (a test sets its own)
  int soBanDangMo() const;
  QCoro::Task<> luuGiaoDien();
  // Every table whose save is pending, and the current one, saved now (exit, hand-over, lock).
  QCoro::Task<> luuMoiBan();
  // The management web through a signed-in link (den: its destination), and the log upload.
  QCoro::Task<> moWebQuanLy(std::optional<QString> den = std::nullopt);
  QCoro::Task<> guiNhatKy();
  QCoro::Task<> splitBill();
  QCoro::Task<> syncNow();
  bool dangKhoa = false;

  // ---- Checkout (pos_screen_pay.cpp) ---------------------------------------------------------
  // One checkout of the current table (chia guests paying equal shares; ghiNo: on credit).
  QCoro::Task<> pay(int chia = 1, bool ghiNo = false);
  // Its parts: an unsettled redemption resolved first (false: not paid now), the table's values
  // for the checkout, the screen's dialogs and its effects.
  QCoro::Task<bool> thuDiemTruoc(qint64 ban);
  BanThu banThu(qint64 ban) const;
  void thuHoi(ManHinhThu& mh);
  void thuViec(ManHinhThu& mh, qint64 ban);
  QCoro::Task<> ghiNoNhanh();
  QCoro::Task<std::optional<KhachNo>> chonKhachNo();
  QCoro::Task<> printBillSauThu(BillSauThu bill);
  // The bill button, showing a print of the table that went well, back to idle a moment later.
  void nutBillVeSau(qint64 ban);
  void xongBan(qint64 ban);
  DauVaoTong dauVaoTong(qint64 ban) const;
  void batDauThanhToan();
  void ketThucThanhToan();
  QCoro::Task<> xepLaiSoDen();
  // The backup log's mark moved past its lines whose sales the outbox holds (so_den::dichMoc),
  // once this screen's re-queue is done, so that the next start's re-queue reads only the
  // lines after them.
  QCoro::Task<> dichMocSoDen();
  // The push tick's catch-up of the disk: the refused writes of the files beside the store's data
  // are tried again (ghi_dia::thuLai), sales kept in the backup journal only are queued, and
  // journal lines not yet written are written; then the disk's state is told (baoDia(true)).
  QCoro::Task<> ghiBuDia();
  // The message bar's word on the disk: it cannot be written (what still works), or it takes
  // writes again and nothing waits any more. lap: from the tick, which tells a disk that still
  // fails again after chuKy_.baoDia; else from a change of the state, which starts the catch-up
  // at once when the disk takes writes again.
  void baoDia(bool lap = false);
  // Another terminal of the store under this one's number or device key: said on the call bar.
  void baoTrung();

  // ---- The store file made anew (pos_screen_csdl.cpp) ------------------------------------------
  // A damaged store file set aside and made anew (csdl_hong): at set-up and after a rebuild
  // mid-day the cashier and the manager are told what happened and what was rebuilt, until a
  // manager has read it; mid-day the open tables and the shift this screen holds are written to
  // the new file first and the invoice counters take the back end's last numbers.
  void ngheDungLai();
  QCoro::Task<> khiDungLai(QString file);
  QCoro::Task<> baoDungLai(std::optional<int> banGhiLai);
  // The words of a rebuild for its record (banGhiLai: the open tables written again mid-day).
  static QString loiDungLai(const csdl_hong::DungLai& dl, std::optional<int> banGhiLai, bool quanLy);
  qint64 daBaoDungLai_ = 0;
  bool canXepLai_ = false;
  bool daBaoDia_ = false;
  bool henYenDia_ = false;
  qint64 lucBaoDia_ = 0;
  // The readable lines of the bill backup journal; 0 without one.
  QCoro::Task<int> soDongSoDen();
  QCoro::Task<> dongBoSoHoaDon();
  // Today's order-code counter that the numbering knows beyond the store file (the backup log's
  // paid orders, read at a start the store file refused); 0: none.
  qint64 maDonDaCap() const;
  // The invoice rules of the current table (pos_screen_luat.cpp): true when every rule is met;
  // otherwise the dialog of the unmet rules and its fixing action, and false.
  QCoro::Task<bool> kiemLuatHoaDon(bool ghiNo);
  // The customer picker (pos_screen_khach.cpp): every stored customer; the one tapped, or none.
  QCoro::Task<std::optional<Customer>> pickCustomer();
  void ganKhach(qint64 ban, const Customer& khach);
  QCoro::Task<> editOrderNote();
  // Splitting the bill (pos_screen_tach.cpp): equal shares, or items moved to a free table.
  QCoro::Task<> chiaDeu();
  QCoro::Task<> tachTheoMon();
  QCoro::Task<std::optional<qint64>> pickTable(QString title, qint64 hienTai, bool chiBanDangMo, bool chiBanTrong);
  struct ThanhToanMay;
  ThanhToanMay& thanhToan();
  std::shared_ptr<ThanhToanMay> thanhToan_;
  // ---- Picking, stock, order panel, table map, counter tickets, keys (pos_screen_chon_mon.cpp)
  // True only when the item was really added now (not refused, not waiting for a dialog).
  bool add(ProdPtr item);
  bool chuaMoCa();
  QCoro::Task<> hoiMoBanRoiThem(ProdPtr item);
  // Opens a table now (1 guest, "Walk-in" by default) and its marks; the stand-in of the
  // open-tables store's own opening until the screen is hooked to it.
  void moBanTam(qint64 ban, qint64 khach = 1, const QString& khachHang = QStringLiteral("Walk-in"));
  void moBanLucTam(qint64 ban);
  bool banCoMo(qint64 ban) const;
  bool conHang(const QString& variationId, const QString& name, qint64 quantity);
  double trenBan(const QString& variationId) const;
  QCoro::Task<> demChuaLen();
  // A new catalog in force: its search index is built on a pool thread (a search typed before
  // it arrives builds it at once).
  void lamChiMucTim();
  QCoro::Task<> nhanChiMuc(quint64 lan);
  const ChiMucTim* chiMuc();
  QList<ProdPtr> monHien() const;
  std::optional<QString> tepAnhMon(const Prod& item) const;
  QWidget* productGrid();
  QWidget* oChuaCoMon();
  QWidget* oTienDo();
  QCoro::Task<> taiThucDon();
  QWidget* right();
  QWidget* khungKhuBan();
  QColor nenKitch() const;
  QColor nenPrint() const;
  QColor nenXoa() const;
  QCoro::Task<> xoaDong(int i);
  qint64 banQuay() const;
  QString tenBanHien(qint64 ban) const;
  QList<qint64> visibleTables() const;
  QCoro::Task<> bamBanDangMo(qint64 ban);
  QCoro::Task<bool> duocVaoBan(qint64 ban);
  bool duocXemBan(qint64 ban) const;
  bool banCuaToi(qint64 ban) const;
  void bamBan(qint64 ban);
  void bamDoiBan(qint64 ban);
  QCoro::Task<> doiBanNhanh();
  void veChonMon();
  // A change to the current table's order: runs the update, redraws the order panel, the
  // product badges and the table's tile, then schedules the save.
  void capNhatDon(const std::function<void()>& update);
  void veDon();
  OBanHien oBan(qint64 so, const QDateTime& now) const;
  // The table information of a tile's tooltip (English, translated where shown).
  QString thongTinBan(qint64 so) const;
  bool phimQuetSuKien(QKeyEvent* e);
  bool phimTat(QKeyEvent* e);
  void moTab(int tab);
  bool coHopTren() const;
  void ganPhimQuet();
  void boPhimQuet();
  // The stock as this terminal knows it (its load, pull and signal check: napTonKho, keoTon,
  // ngheChuongKho; the signal check's timer is started by the set-up, stopped by the tear-down).
  struct Kho {
    TonKhoPos tonKho;
    QMap<QString, double> chuaLenTheoMon;  // units in sales not yet uploaded, by variation
    bool dangKeoTon = false;
    int lanApTon = 0;  // pulls of stock applied, so a slower read of the stored one does not undo them
    std::optional<QString> tinHieuKho;
    QTimer* timerKho = nullptr;
  };
  Kho kho_;
  // Picking: the search index of the catalog in force (none until built), what the product
  // grid's model shows, and the barcode scanner with its application-wide key filter.
  struct ChonMon {
    std::shared_ptr<const ChiMucTim> chiMucTim_;
    QString khoaLuoi_;  // search or tab, and the catalog's index
    BoQuetMa boQuetMa;
    QObject* locPhim_ = nullptr;
  };
  ChonMon chonMon_;
  // The table map's double tap, and the order panel's widgets.
  qint64 lucBamBan = 0;
  qint64 banBamCuoi = -1;
  QPointer<KhuDonHang> khuDon_;
  QPointer<QWidget> nutBanNhanh_;
  Text* soBanKhu_ = nullptr;
  // The download panel's bar and text brought in line with the download in progress.
  static void veTienDo(QWidget* panel);

  // ---- The flat layout (pos_than_chi.cpp, pos_than_chi_*.cpp): drawing over this state -------
  // The status rule: a table without guests is booked or free unless marked serving or billed;
  // then a kitchen failure (unless tinhLoiBep is false), a printed bill, serving, ordering.
  ban_do::TtBan tcTrangThai(qint64 ban, bool tinhLoiBep = true) const;
  bool tcCoKhach(qint64 ban) const;
  QColor tcMau(ban_do::TtBan t) const;
  // The tables of the selected area, only those of the status filter when one is set.
  QList<qint64> tcBanHien() const;
  int khuHien() const;  // the selected area, clamped to the layout's areas
  QWidget* bocCucThanChi();
  QWidget* tcThanhDoc();
  QWidget* tcDauTrang();
  QWidget* tcThucDon();
  QWidget* tcSoDoBan();
  QWidget* tcKhungDon();
  QWidget* tcKhuPhong();
  QWidget* tcTrangThaiMay();
  void veThanChi();
  void veDonThanChi();
  // Its head (the table, status, customer, table actions) and footer (totals, action row, main
  // button), redrawn with it.
  void veDauDonThanChi(ThanChiView& t, qint64 ban, const DonBan& don, bool quay, bool coKhach, ban_do::TtBan tt,
                       const QColor& mau, bool phong, const QDateTime& now);
  void veChanDonThanChi(ThanChiView& t, qint64 ban, const DonBan& don, const TongDon& tong, bool active);
  void veSoDoThanChi();
  // Where the shared widgets stand: 0 the classic layout; 1 the flat one with the product groups
  // and grid on its Menu; 2 the flat one with them on the counter-ticket page (fast selling).
  int cheDoBoCuc() const;
  void doiBoCuc(int cheDo);
  void tcBamBan(qint64 ban, bool coKhach);
  void tcMoBanNhanh(qint64 ban);
  void tcSangThucDon(qint64 ban);
  void tcDenThucDon();
  void tcVeSoDo(qint64 ban);
  void doiTab(int tab);  // a change of state: the tab, and the search emptied

  // ---- Change rules, removing, voiding, the provisional bill (pos_screen_xoa.cpp) -----------
  // Whether a reduction may go ahead (it shows the refusal or asks for the approval itself).
  // ban: the table reduced (none: the current one), which a wait may have left.
  QCoro::Task<bool> duocBotDon(bool daGuiBep, bool trenBill, QString viec, std::optional<qint64> ban = std::nullopt);
  // The time limit alone; shows its refusal without waiting for it.
  bool trongHanSua(std::optional<qint64> ban = std::nullopt);
  int phutDaMo(qint64 ban) const;
  bool donCoMonDaInBill(std::optional<qint64> ban = std::nullopt) const;
  bool donCoMonDaGuiBep(std::optional<qint64> ban = std::nullopt) const;
  // The split of a removal of line on table ban, its cancellation ticket and audit record.
  QCoro::Task<PhanXoa> ghiXoaMon(qint64 ban, CartLine line, QString kieu, qint64 slSau, qint64 slTruoc);
  QCoro::Task<> removeLine(CartLine line);
  QCoro::Task<> xoaMonCoHoi(CartLine line);
  QCoro::Task<> deleteOrder();
  // The provisional bill of the current table, or of banIn for a request from outside the
  // terminal (no permission, approval or confirmation; nguoiBam recorded as who asked); xong is
  // told none when it printed, else the error text.
  QCoro::Task<> printBill(std::optional<qint64> banIn = std::nullopt, std::optional<QString> nguoiBam = std::nullopt,
                          std::function<void(std::optional<QString>)> xong = {});
  // Whether a reduction of the whole order's money (order discount, VAT, surcharge) may go ahead.
  QCoro::Task<bool> duocBotTienCaDon(QString viec, std::optional<qint64> ban = std::nullopt);

  // ---- Order-level adjustments, line editor, line discount (pos_screen_sua.cpp) ---------------
  // A change to the order of table ban: the order-only redraw when it is the current table.
  void doiDon(qint64 ban, const std::function<void()>& update);
  QCoro::Task<> editDiscount();
  QCoro::Task<> editVat();
  QCoro::Task<> editSurcharge();
  QCoro::Task<> doiKm();
  // Removes the customer of a table (its redeemed points go back); run inside a change of state.
  void boKhach(qint64 ban);
  // The line editor of a line of the current table (the timer dialog for a timed line).
  QCoro::Task<> editLine(CartLine line);
  QCoro::Task<> suaDongGio(CartLine line);
  QCoro::Task<> suaGiamDong(CartLine line);
  // The "%" / "$" chooser: the chip of the kind in force is highlighted; a tap reports its kind.
  static QWidget* chonKieuGiam(bool percent, std::function<void(bool)> onChange);

  // ---- Loyalty points (pos_screen_diem.cpp) ----------------------------------------------------
  // Redeems on the current table, or offers to give back what it holds.
  QCoro::Task<> doiDiem();
  // Its steps: an unsettled redemption resolved, points given back on request, the balance and
  // the points asked, the redemption sent and recorded.
  QCoro::Task<> diem1ChuaXong(qint64 ban);
  QCoro::Task<> diem2Hoan(qint64 ban, DiemDoi R);
  QCoro::Task<> diem3Hoi(qint64 ban);
  QCoro::Task<> diem4Doi(qint64 ban, QString khachId, diem_khach::DiemKhach k, qint64 n, int hanDoi);
  // Gives a table's points back without asking: at once on the table, the request in the
  // background.
  QCoro::Task<> hoanDiemBan(qint64 ban);
  // A table's redemption as the steps of payment/diem_khach read and save it.
  diem_khach::BanDiem banDiem(qint64 ban);
  // Every unsettled redemption of the open tables resolved (after the restore, before a pay),
  // but for tables with a points action under way; cuaBan: that table's own action resolving.
  QCoro::Task<> giaiQuyetDiem(std::optional<qint64> cuaBan = std::nullopt);
  // Tables with a points action under way (one at a time per table).
  QSet<qint64> dangDoiDiem_;
  // ---- Open-table dialog and the shift (pos_screen_mo_ban.cpp) -------------------------------
  QCoro::Task<> openTableDialog(qint64 ban, int theBanDau = 0);
  QCoro::Task<> arrangeTable();
  QCoro::Task<> bookTable();
  QCoro::Task<> moCa();
  bool dangMoCa_ = false;  // the start-shift dialog is open

  // ---- The end of the session (pos_screen_ca.cpp) ---------------------------------------------
  SoLieuCa soLieuCa() const;
  double cashSales() const;
  double sumSales(const char* key) const;
  QCoro::Task<> endSession();
  // The session closed after its dialog: its record, the shift ended, the terminal locked.
  QCoro::Task<> dongCa(SoLieuCa s, double tonDauCa, double dem);
  QCoro::Task<> printShiftReport(SoLieuCa s, double dem, double tonDauCa, QDateTime batDau);
  // The shift kept on disk (so_lieu_ca::kKhoaPhien and kin): taken up at set-up, after the
  // bill backup journal was queued again, when it is this user's (its sums, the parts after
  // them, and the journal's sales the store file could not take), else a new one is written;
  // written again when the shift starts; ended with the session. Nothing of it runs on the UI
  // thread but the sums' merge. A shift that could not be read is said (loiDocCa_, End
  // Session's red line, the log), never shown as nothing.
  QCoro::Task<> napCa();
  QCoro::Task<> luuPhienCa();
  QCoro::Task<> ketThucCaLuu();
  // Completes once the shift kept on disk was taken up (or found unreadable): every payment and
  // movement of the drawer waits for it, so that none is counted twice or lost; ca: also once
  // the journal's sales the store file lacks are counted (End Session).
  QCoro::Task<> choCa(bool ca = false);
  // A movement of the drawer that is not a sale, once for its id, kept on disk with the shift;
  // completes when it is written (a failure is logged).
  QCoro::Task<> ghiTienCa(TienCa m);
  void themCocCa(QString cach, double tien, QString id = {});
  // The hotel's writes that move money: refused before a shift is started where the store
  // requires one, and each done one's money kept with the shift (pos_screen_hotel.cpp).
  void noiCaKhachSan();
  QCoro::Task<> ghiTienKhachSan(QStringList path, Json body);
  // One sale recorded: its summaries' sums, and every kGopCa sales the sums kept on disk
  // brought up to date (one small job on the store's worker).
  void themBanCa(const QList<Json>& muc);
  QCoro::Task<> gopCa();
  static constexpr int kGopCa = 256;
  // After the store file was made anew: the shift's start, float and drawer movements this screen
  // holds written again (its sales' summaries came back from the journal), its sums refolded.
  QCoro::Task<> ghiLaiCa();
  QDateTime batDauPhien = QDateTime::currentDateTime();
  // Why the shift kept on disk could not be read (none: it was, or there was none).
  std::optional<QString> loiDocCa_;
  std::shared_ptr<QPromise<void>> caNap_;  // the parts kept on disk taken up
  std::shared_ptr<QPromise<void>> caDu_;   // and the journal's sales the store file lacks
  // The journal's re-queue of the set-up: its outcome (none: failed) and the shift's summaries
  // of the sales it found missing from the store file, once it is done.
  std::shared_ptr<QPromise<void>> xepLaiXong_;
  std::optional<int> xepLaiKq_;
  std::shared_ptr<CaTuSoDen> caTuSoDen_;
  // The sums kept on disk (up to the part caDen_) and the sales since they were brought up to date.
  qint64 caDen_ = 0;
  TongHoaDonCa caTom_;
  int caChuaGop_ = 0;
  bool dangGopCa_ = false;

  // ---- Remote requests and orders, web-side pulls (pos_screen_don_web.cpp) -----------------
  // The poll, the signals, the takes and the QR accept and reject: delegated to donTuXa (made
  // with the state, reaching the screen through ChuDonTuXaManHinh); its QR list, server clock
  // and signal paths are read by the pending-orders tab, the layouts and the web-side pulls.
  DonTuXa* donTuXa = nullptr;
  void taoDonTuXa();
  QCoro::Task<> pollWebOrders();
  QCoro::Task<> ngheChuong();
  // Every kept take not running finished (after the restore of the open tables).
  QCoro::Task<> tiepDonDangNhan();
  QCoro::Task<> acceptWebOrder(Json rec);
  QCoro::Task<> rejectWebOrder(Json rec);
  // The floor plan in force has been read; a staff request that came before waits for it.
  void daNapSoDo();
  // A QR order for a table with lines: "merge", "other", or none (hold).
  QCoro::Task<std::optional<QString>> resolveTableConflict(qint64 ban);
  // Makes the table the current one on the Restaurant tab, in its area, scrolled to.
  void denBan(qint64 ban);
  int khuChua(qint64 ban) const;
  void cuonToiBan(qint64 ban);
  QCoro::Task<> keoThayDoiTuWeb();
  // Steps 3 to 8 of the 60 s tick: the signals read, the due rule, the pull.
  QCoro::Task<> keoNeuCan();
  std::optional<QString> sigMDaKeo;
  std::optional<QDateTime> lucKeoWeb;
  bool dangKeoWeb = false;
  // The pending-orders tab (pos_screen_don_cho.cpp): built once; its rows from the state while
  // it is shown; "Send now".
  QWidget* orderView();
  void veDonCho();
  QCoro::Task<> guiChuaLen();
  struct DonChoView;
  std::shared_ptr<DonChoView> donCho_;

  // ---- The customer display (pos_screen_man_khach.cpp) -----------------------------------------
  Json anhChoKhach() const;
  QCoro::Task<> batTatManKhach();
  QCoro::Task<> batManKhachLucDau();
  void ganAnhKhach();
  void boAnhKhach();

  // ---- The Products tab and "Add product" (pos_screen_san_pham.cpp) --------------------------
  QWidget* productCatalogView();
  // The tab brought in line with the state, while it is shown.
  void veSanPham();
  // A tap on a product row: adds one and names the table when a line was added.
  void bamDongSp(ProdPtr item);
  // The quick-add product form (nhom: its preset category), then the catalog reloaded.
  QCoro::Task<> addProduct(std::optional<QString> nhom = std::nullopt, bool service = false);
  std::optional<QString> nhomSpDangXem;
  QPointer<TabSanPhamView> tabSp_;     // the Products tab
  std::shared_ptr<const DanhMucSp> danhMucSp_;  // its categories, for the catalog of lanDanhMuc_
  quint64 lanDanhMuc_ = 0;

  // ---- Favourite groups and table layout editors (pos_screen_cau_hinh.cpp) -------------------
  QCoro::Task<> suaYeuThich();
  QCoro::Task<> suaSoDoBan();

  // ---- The quick-access launcher (pos_screen_truy_cap.cpp) -----------------------------------
  // Opens the launcher; completes when it closes (the chosen task then runs on its own).
  QCoro::Task<> quickAccess();
  // The task of a launcher entry (truy_cap_nhanh::Viec), or none while it is not built.
  std::function<QCoro::Task<>()> viecTruyCap(int viec);
  // The "Shortcut" dialog listing the sales screen's keys; completes when it is closed.
  QCoro::Task<> shortcuts();

  // ---- Table deposits (pos_screen_coc.cpp) ---------------------------------------------------
  // The amount entry: the amount as a plain decimal, "" for no deposit, none when cancelled.
  QCoro::Task<std::optional<QString>> nhapTienCoc(QString hienTai);
  QCoro::Task<> nhanCoc(qint64 ban, QString cach, QDateTime hen, QString tenKhach, std::optional<QString> khachId,
                        double tien, std::optional<qint64> soKhach);
  QCoro::Task<> dongCoc(qint64 ban, CocBan coc, QString action);
  QCoro::Task<> inPhieuCoc(qint64 ban, QString cach, QString tenKhach, QString ma, double tien,
                           std::optional<QDateTime> hen = std::nullopt, bool hoan = false,
                           std::optional<qint64> soKhach = std::nullopt);
  coc_ban::LuotCoc luotCoc;
  // The takes and closes kept on disk until settled (made at first use).
  ViecCoc& viecCoc();
  // Settles the takes and closes whose outcome is open and prints the slips still waiting.
  QCoro::Task<> giaiCoc();
  // A settled take or close on the screen: the deposit, the shift's movement, the audit
  // record, the message and the slip; nen: settled in the background (a short message).
  void apCoc(const ViecCoc::KetQua& kq, bool nen);
  // The bookings and deposits last known, from disk (the start, before the back end answers),
  // and their write after every change.
  QCoro::Task<> napDatCocTuDia();
  void luuDatCoc();
  // The group of each table whose customer is known by its id alone (a booking from the back
  // end's deposit list or an older kept form): the catalog's customer of that id.
  QCoro::Task<> napNhomKhach();
  std::unique_ptr<ViecCoc> viecCoc_;
  std::optional<QString> datCocDaGhi_;  // none until the kept form was read
  bool dangGiaiCoc_ = false;

  // ---- Table action bar, moving, merging, serving (pos_screen_doi_ban.cpp) -------------------
  QWidget* thanhThaoTacBan();
  void veThaoTacBan();
  NutBam* barBtn(const QString& label, std::function<void()> onTap, std::function<QColor()> bg = {});
  void toggleServing();
  QCoro::Task<> changeTable();
  QCoro::Task<> joinTable();
  QCoro::Task<std::optional<qint64>> pickFreeTable();
  // The store-LAN gate to a store server is up (moves and merges go through it).
  bool quaMayChuQuan() const;

  // ---- Customers tab and quick-add actions (pos_screen_khach.cpp) ---------------------------
  QWidget* customerView();
  void veKhach();
  // Reads the local customers once into the search index (after a load, a pull, a quick-add).
  QCoro::Task<> napKhach();
  QCoro::Task<> addCustomer();
  QCoro::Task<> addCustomerCategory();
  QCoro::Task<> addCategory();
  // The start: quick-add creates whose outcome a kill or a lost answer left open are sent again
  // under their ids and finished; the cashier is told what became of each.
  QCoro::Task<> giaiQuyetTao();
  std::shared_ptr<const ChiMucKhach> chiMucKhach_;
  quint64 lanNapKhach_ = 0;
  QPointer<QStackedWidget> thanKhach_;
  QPointer<QListView> dsKhach_;

  // ---- Invoice search, reprint, customer return (pos_screen_tim_hd.cpp) ----------------------
  // The "Find invoice" tab; its redraw from the search state (no save of the tables follows).
  QWidget* timHoaDonView();
  void veTimHd();
  // One search with the dates and the text; only the latest request's answer is shown.
  QCoro::Task<> taiHoaDon();
  // Restarts the 450 ms delay of the search box.
  void goTimHoaDon();
  QCoro::Task<> chonNgayHd(bool tu);
  QCoro::Task<> xemHoaDon(Json row);
  // Prints a past invoice again (a search row, or {"id", "status": "final"} from the room bill);
  // chiTiet: its detail when already loaded.
  QCoro::Task<> inLaiHoaDon(Json thamChieu, std::optional<Json> chiTiet = std::nullopt);
  // The customer return, then its audit record, the stock pull, the message and the slip.
  QCoro::Task<> returnGoods();
  // Prints the slip; true when it went out or no bill printer is set (nothing left to print).
  QCoro::Task<bool> inPhieuTra(Json ketQua);
  // A recorded return finished: its audit record (once), the stock pull, the message and the
  // slip; it leaves the returns kept on disk once its slip printed.
  // khoiDong: settled at the start (told as a notice, baoLau).
  QCoro::Task<> xongTraHang(TraHangCho::Muc m, bool khoiDong = false);
  // The start: the returns kept on disk whose outcome a kill or a lost answer hid are found out
  // and finished.
  QCoro::Task<> giaiQuyetTraHang();
  TraHangCho& traHangCho();
  // The invoice search's own state (the tab's reset of the dates and the tear-down's stop of
  // the delay reach in from pos_screen_layout.cpp and pos_screen_state.cpp).
  struct TimHd {
    QDateTime tuNgayHd = QDateTime::currentDateTime();
    QDateTime denNgayHd = QDateTime::currentDateTime();
    bool daChonNgayHd = false;            // picked by the cashier: kept when the tab opens again
    QTimer* timerTimHd = nullptr;         // the search box's delay, stopped with the screen
    QList<Json> ketQuaTimHd;
    bool dangTimHd = false;
    std::optional<QString> loiTimHd;
    QPointer<QLineEdit> timHdCtrl;        // the invoice search box
    int lanTimHd = 0;                     // searches started; only the latest shows its answer
    std::optional<qint64> hdDangXem;      // the invoice whose detail is being read
    QPointer<TimHoaDonView> timHdView_;   // the "Find invoice" tab
    quint64 phienTimHd_ = 0;              // changes with ketQuaTimHd
    std::shared_ptr<TraHangCho> traHangCho_;  // the returns kept on disk (made at first use)
  };
  TimHd timHd_;

  // ---- Bill and kitchen templates (pos_screen_mau.cpp) ---------------------------------------
  // The bill of the current table for a preview or a test print, with maHd as the invoice
  // number when given: its values and lines (no lines: the sample bill).
  HoaDonThu hoaDonThuBan(std::optional<QString> maHd = std::nullopt);
  // Stores a template library and its template in use (and the store logo when it changed),
  // raising when a document cannot be stored; then they are the screen's.
  QCoro::Task<> luuThuVien(ThuVienMau thuVienMoi);
  // Stores the kitchen template, raising when it cannot be stored; then it is the screen's.
  QCoro::Task<> luuMauBep(MauHoaDon mau);
  // The test print of a bill template on the bill printer: none, or the error text.
  QCoro::Task<std::optional<QString>> inThuMau(MauHoaDon mau);
  // "Design invoice template": the designer, then the templates it hands back are stored.
  QCoro::Task<> thietKeHoaDon();
  // "Printer Setting": the permission, then the printer settings with the screen's templates.
  QCoro::Task<> openPrinterSetting();
  luu_mau::VaoCaiDatMayIn vaoCaiDatMayIn();

  // ---- Kitchen tickets (pos_screen_bep.cpp): delegated to bep --------------------------------
  // The kitchen button: prints the unsent lines of a table (none: the current table); daBiet as
  // BepBan::printKitchen's.
  QCoro::Task<> printKitchen(std::optional<qint64> ban = std::nullopt, std::optional<QSet<QString>> chiUid = std::nullopt,
                             std::optional<QString> nhanVien = std::nullopt, std::optional<qint64> webOrderId = std::nullopt,
                             std::function<void()> daBiet = {});
  // What the panel reads: the kitchen button of a table, its failed lines, one line's failure.
  PrintBtnState nutBepCua(qint64 ban) const;
  PrintBtnState kitchTt() const;  // of the current table
  QList<CartLine> monBepLoi(qint64 ban) const;
  bool dongBepLoi(qint64 ban, const QString& uid) const;
  bool bepKhongRo(qint64 ban) const;
  // A removal of units that had gone to the kitchen (the caller lowers sentQty itself).
  void baoHuyBep(qint64 ban, const CartLine& line, qint64 sl);
  QCoro::Task<> xetBepLoi();
  QCoro::Task<> dayBaoBep();
  BepBan* bep = nullptr;
  void taoBep();
  PrintBtnState ttBep = PrintBtnState::idle;
  std::optional<qint64> banTtBep;
};
