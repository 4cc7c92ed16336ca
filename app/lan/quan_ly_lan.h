#pragma once
// The store-LAN manager of a terminal: its role ("chu": this terminal is the store server,
// "khach": a client of it, the default, "tat": off), kept in the local setting "lan.vai".
//
// Server role: makes the store LAN key when the store has none, opens the table store, lifts its
// invoice counters to what this terminal already issued (never lowering them), serves the
// endpoint, publishes its address and key in the store's "lan" document, broadcasts beacons and
// offers the in-process gate. Client role: finds the key (published, else paired), listens for
// beacons and searches the candidates (last beacon, published address, manual address) for a
// server of this store that accepts the key, then offers a network gate. Every 5 s: a server
// yields to one of its store that started serving later; a client follows a newly announced
// server, restarts on a new key and searches again after two failed health checks.
//
// Two observable values: trangThai (TrangThaiLan) and cong (the current gate or none). Every
// dependency (database, session values, publication, ports, clock) comes through PhuThuocLan,
// so one process can run several terminals. Failures of a role start or of a check end as the
// status message; only ghep raises (MatMayChuQuan).
//
// Beyond the plain manager: a check that is still running when the next tick comes is not
// started twice, and a role change abandons any search of the old role at its next step. A
// server that yields logs why and to whom, and keeps its port answering the tablets' page: the
// page is sent to the new server's address (GET "/order" a redirect, its requests "DOI_MAY" with
// that address), until this terminal serves again, leaves the LAN or stops.
//
// Every terminal with the store LAN key says its presence every 2 s (co_mat): its number, its
// device key's fingerprint, the id of its run and since when it numbers. Of two terminals of the
// store with one number or one device key, both are told in words (baoLan, loiTrung) and the
// later stops numbering invoices: it leaves its role (neither server nor client, its listener
// kept) and stays stopped across restarts ("lan.trung") until its number or device key changes
// (quan_ly_lan_trung.cpp). The store server's counters of this terminal's own stems are kept
// beyond the database (mocSo): read from the table file at every start, raised by the local
// numbers this terminal takes, and never lost to a stop whose database write fails.
#include <functional>
#include <memory>
#include <optional>

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QList>
#include <QMap>
#include <QUdpSocket>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "lan/co_mat.h"
#include "lan/cong_quan.h"
#include "lan/do_tim.h"
#include "lan/kho_ban.h"
#include "lan/may_chu_quan.h"

class AppDb;
class GoiMonTablet;

struct TrangThaiLan {
  QString vai = QStringLiteral("khach");
  bool daNoi = false;
  std::optional<QString> diaChi;
  std::optional<qint64> mayChuQuan;
  int soMay = 0;
  bool coKhoa = false;
  std::optional<QString> thongBao;
  bool operator==(const TrangThaiLan&) const = default;
};

struct PhuThuocLan {
  // The local database: settings ("lan.vai", "lan.khoa_ghep", "lan.ip_tay", "lan.pin_tablet"),
  // the "lan" document as the configuration sync keeps it, and the invoice counters.
  std::function<std::shared_ptr<AppDb>()> db;
  // Publishes the "lan" document (CauHinhQuan::luuVaDay); none: only the local copy is written.
  std::function<QCoro::Task<>(QString)> dangLan;
  // Session values: the store (franchise_id, 0 when absent), pos_no, business and location.
  std::function<qint64()> quan;
  std::function<std::optional<qint64>()> posNo;
  std::function<std::optional<qint64>()> businessId;
  std::function<std::optional<qint64>()> locationId;
  // The data folder, where the table store's file lives.
  std::function<QString()> thuMuc;
  Clock clock;
  // The endpoint's address and port; the port is also what clients probe by default.
  QHostAddress diaChiMayChu = QHostAddress(QHostAddress::AnyIPv4);
  quint16 congMayChu = 11386;
  TuyChonDoTim doTim;
  // Which peers count as local (endpoint and beacons); empty: ky_lan::laDiaChiNoiBo.
  std::function<bool(const QHostAddress&)> laNoiBo;
  // This terminal's address as published; none: the first private IPv4 address.
  std::function<std::optional<QString>()> diaChiRieng;
  int chuKyKiemMs = 5000;
  int choSucKhoeMs = 2000;
  int choKhachMs = 3000;
  // Protection of the paired key at rest (BaoMatWindows by default).
  std::function<std::optional<QString>(QString)> boc;
  std::function<std::optional<QString>(QString)> moBoc;
  // PBKDF2 iterations of a stored tablet PIN (tests lower it).
  int lapPin = 100'000;
  // The fingerprint of this terminal's device key (co_mat::dauThietBi); none or empty: not said.
  std::function<QString()> thietBi;
};

// Another terminal of the store heard on the LAN under this terminal's number or device key.
struct MayTrung {
  QString ip;
  qint64 may = 0;
  bool cungSo = false;       // it runs under this terminal's number
  bool cungThietBi = false;  // it has this terminal's device key (a copy of its data folder)
  bool daDung = false;       // it says it has stopped numbering
  bool operator==(const MayTrung&) const = default;
};

class QuanLyLan : public QObject {
  Q_OBJECT

 public:
  explicit QuanLyLan(PhuThuocLan phuThuoc, QObject* parent = nullptr);
  ~QuanLyLan() override;

  // The one manager of the process, over the process-wide services; made on first use.
  static QuanLyLan& chung();

  QString vai = QStringLiteral("khach");
  const TrangThaiLan& trangThai() const { return trangThai_; }
  const std::shared_ptr<CongQuan>& cong() const { return cong_; }

  // Set by the sales screen before batDau; each may be absent.
  std::function<void(QString)> baoLan;
  // What the tablet service asks of the sales screen: the menu (one map per product group tab,
  // {"ten", "mon"}), the floor plan ({"soBan", "khu"}) and the kitchen print of the given lines
  // of a table with the staff name of the tablet (none: printed, else a short error text).
  std::function<QCoro::Task<QList<Json>>()> thucDonTablet;
  std::function<Json()> soDoTablet;
  std::function<QCoro::Task<std::optional<QString>>(qint64, QStringList, QString)> inBepChoTablet;

  QCoro::Task<> batDau();
  QCoro::Task<> dung();
  QCoro::Task<bool> coMangQuan();

  QCoro::Task<> datVai(QString role);
  QCoro::Task<> ghep(QString address, QString code, std::optional<quint16> port = {});
  QCoro::Task<> datIpTay(QString address);
  // Stores the PIN's hash (none or blank: ordering off); the tokens the tablet service issued
  // before it then end.
  QCoro::Task<> datPinTablet(std::optional<QString> pin);
  QCoro::Task<bool> coPinTablet();
  // A new 6-digit pairing code from the secure generator, open 600,000 ms from now.
  QString moMaGhep();
  qint64 maGhepConGiay() const;
  std::optional<QString> maGhepDangMo() const;
  // The "lan" document as an object, or none (absent, empty, unreadable, not an object).
  QCoro::Task<std::optional<Json>> cauHinhLan();
  QString tenMay() const;

  // One 5-second check, run now (the timer runs it; tests call it).
  QCoro::Task<> kiem();

  // The invoice numbers of this terminal's own stems that its store-server side knows were
  // handed out: its table store's counters while it serves, those its table file held at start
  // and those a stop could not write into the database (the highest, 0 when none). A local
  // number taken under such a stem raises them, so the store server counts on above it.
  qint64 mocSo(const QString& prefix) const;
  void nangMocSo(const QString& prefix, qint64 n);

  // Another terminal of the store with this terminal's number or device key, heard in the last
  // kTrungMs (none: none); the later of the two stops numbering invoices, and stays stopped
  // (the setting "lan.trung") until its number or its device key changes.
  const std::optional<MayTrung>& trung() const { return trung_; }
  bool dungSo() const { return dung_; }
  // Why this terminal takes no invoice numbers now, in words; none while it may.
  std::optional<QString> lyDoDungSo() const;
  // The words about the other terminal shown on this one's screen; none without one.
  std::optional<QString> loiTrung() const;
  // The id of this run of the program, as its presence says it.
  const QString& lanChay() const { return lanChay_; }
  // A presence heard (the listener hands it on; tests call it).
  void ngheCoMat(const TinCoMat& tin);
  static constexpr qint64 kTrungMs = 15'000;

  // Read by the status views and tests.
  std::shared_ptr<KhoBan> kho() const { return kho_; }
  MayChuQuan* mayChu() const { return mayChu_; }
  // Where this terminal's port sends the tablets' page since it yielded, or none.
  const std::optional<QString>& diaChiTabletMoi() const { return diaChiMoi_; }
  qint64 dk() const { return dk_; }

  static constexpr qint64 kGhepMs = 600'000;

 signals:
  void trangThaiDoi();
  void congDoi();
  void trungDoi();

 private:
  std::shared_ptr<AppDb> db() const { return pt_.db ? pt_.db() : nullptr; }
  qint64 bayGio() const { return dong_ho::bayGio(pt_.clock); }
  qint64 quan() const { return pt_.quan ? pt_.quan() : 0; }
  qint64 soMay() const;
  QCoro::Task<std::optional<QString>> docCaiDat(QString key);
  QCoro::Task<> ghiCaiDat(QString key, QString value);
  QCoro::Task<std::optional<QString>> khoaCuaQuan();
  void dat(TrangThaiLan t);
  void datCong(std::shared_ptr<CongQuan> c);
  TrangThaiLan loi(const QString& text) const;

  QCoro::Task<> apVai();
  QCoro::Task<> lamChu();
  QCoro::Task<> moPhat();
  QCoro::Task<> lamKhach();
  QCoro::Task<> ngheMayChu();
  QCoro::Task<> timMayChu();
  QCoro::Task<> tatHet();
  // Yields to the machine that serves at diaChi (the page's new address: "http://ip:port/order"
  // or none), lyDo saying what showed it.
  QCoro::Task<> nhuongVai(QString may, std::optional<QString> diaChi, QString lyDo);
  // The tablets' page sent on from this terminal's port to diaChi; off with none.
  void chuyenTablet(std::optional<QString> diaChi);
  TraLoiHttp traLoiChuyen(const YeuCauHttp& yc) const;
  void ngheMayChuKhac(const TinMayChuQuan& tin);
  MayChuQuan::XuLyTablet taoTablet(std::shared_ptr<KhoBan> kho);
  TuyChonDoTim tuyChonDoTim() const;
  // What another terminal with this one's number is told apart by (quan_ly_lan_trung.cpp).
  QCoro::Task<> napMocTep();
  QCoro::Task<> docTrung();
  QCoro::Task<> dungVi(MayTrung m);
  QCoro::Task<> lamDung();
  void ngheKhac(DoTim* dt);
  void batDauCoMat();
  void phatCoMat();
  void hetTrung();
  QString thietBi() const { return pt_.thietBi ? pt_.thietBi() : QString(); }

  PhuThuocLan pt_;
  TrangThaiLan trangThai_;
  std::shared_ptr<CongQuan> cong_;
  std::shared_ptr<KhoBan> kho_;
  QPointer<MayChuQuan> mayChu_;
  QPointer<MayChuHttp> chuyen_;      // sends the tablets' page on after a yield
  std::optional<QString> diaChiMoi_;  // where to
  bool chuyenBat_ = false;            // sending on is wanted (from a yield until a role is chosen)
  std::weak_ptr<GoiMonTablet> tablet_;  // the tablet service of the server role's run
  QPointer<DoTim> doTim_;
  QPointer<QTimer> hen_;
  qint64 dk_ = 0;
  std::optional<QString> khoa_;
  std::optional<TinMayChuQuan> tinCuoi_;
  std::optional<QString> ipMayChu_;
  std::optional<QString> ipRieng_;  // the address the server role published
  quint16 congKetNoi_ = 0;
  int loiLienTiep_ = 0;
  std::optional<QString> maGhep_;
  qint64 hetHanGhep_ = 0;
  bool daBatDau_ = false;
  bool dangKiem_ = false;
  bool dangNhuong_ = false;
  // Raised by every stop of a role: a step of an older role sees it and stops.
  quint64 the_ = 0;
  // Store-server counters of this terminal's stems beyond its database (see mocSo).
  QMap<QString, qint64> mocSo_;
  // Another terminal with this number or device key, and when it was last heard.
  std::optional<MayTrung> trung_;
  qint64 trungLuc_ = 0;
  QString trungChay_;   // the run of the other terminal last told about
  std::optional<MayTrung> trungLuu_;  // the terminal this one stopped for
  bool dung_ = false;   // stopped numbering: the later of two terminals with one number
  bool dangDung_ = false;
  const QString lanChay_;
  qint64 tu_ = 0;       // since when this run numbers (its start)
  QPointer<QUdpSocket> coMat_;
  QPointer<QTimer> henCoMat_;
};
